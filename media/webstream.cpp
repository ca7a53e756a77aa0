// GIO names a member "signals", which Qt defines as a keyword: libsoup comes first.
#include <libsoup/soup.h>

#include "media/webstream.h"

#include "media/webstreampage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

// Used in the stream's Content-Type header and at the start of each part; a browser splits the
// pictures only if both agree.
constexpr char kBoundary[] = "kolvaframe";

// The page with its artwork inlined, built once.
const QByteArray& pageText()
{
    // If the icon cannot be opened, the placeholder is replaced by nothing and the page is still
    // served.
    static const QByteArray page = [] {
        QFile icon(QStringLiteral(":/MyGraphicResources/graphics/ind_CableLength.png"));
        const QByteArray data =
            icon.open(QIODevice::ReadOnly) ? "data:image/png;base64," + icon.readAll().toBase64() : QByteArray();
        return QByteArray(webstreampage::kPage).replace("@CABLE_ICON@", data);
    }();
    return page;
}

void respond(SoupServerMessage* message, guint status, const char* type, const QByteArray& body)
{
    soup_server_message_set_status(message, status, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control", "no-store");
    // The body is copied, so callers can pass a temporary such as the result of statusJson().
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.constData(), gsize(body.size()));
}

}  // namespace

WebStream::WebStream(QObject* parent)
    : QObject(parent)
{
}

WebStream::~WebStream()
{
    close();
}

bool WebStream::serve(const QString& address)
{
    if (m_server && address == m_address)
        return true;
    // Closing comes before the new address is even parsed: after any failure below, nothing is
    // served and m_server is null, so a later call with the old address starts afresh.
    close();
    GSocketAddress* where = g_inet_socket_address_new_from_string(address.toUtf8().constData(), kPort);
    if (!where) {
        g_printerr("Web stream: not an address to serve on: %s\n", address.toUtf8().constData());
        return false;
    }
    SoupServer* server = soup_server_new("server-header", "kolva4", nullptr);
    GError* error = nullptr;
    const gboolean listening = soup_server_listen(server, where, SoupServerListenOptions(0), &error);
    g_object_unref(where);
    if (!listening) {
        g_printerr("Web stream: cannot listen on %s:%u: %s\n", address.toUtf8().constData(), kPort, error->message);
        g_error_free(error);
        g_object_unref(server);
        return false;
    }
    // A null path makes this the handler for every path, so unknown ones reach answer() and get
    // its 404.
    soup_server_add_handler(server, nullptr, &WebStream::onRequest, this, nullptr);
    m_server = server;
    m_address = address;
    g_print("Web stream: serving http://%s:%u/\n", address.toUtf8().constData(), kPort);
    return true;
}

QString WebStream::pageAddress(const QString& address)
{
    if (address.isEmpty())
        return {};
    // An IPv6 address contains colons and needs brackets in a URL, or they would run into the
    // port's colon.
    const QString host = address.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address) : address;
    return QStringLiteral("http://%1:%2/").arg(host).arg(kPort);
}

void WebStream::close()
{
    if (!m_server)
        return;
    // Counted before the list is cleared, so that clientsChanged(0) goes out only if somebody was
    // watching, and only after all members are reset.
    const int had = clients();
    // The server closes its clients' connections as it goes; nothing of
    // their messages reaches us afterwards.
    for (const std::unique_ptr<Client>& client : m_clients)
        g_signal_handlers_disconnect_by_data(client->message, this);
    m_clients.clear();
    m_watched = false;
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
    m_server = nullptr;
    m_address.clear();
    g_print("Web stream: closed\n");
    if (had > 0)
        Q_EMIT clientsChanged(0);
}

void WebStream::onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self)
{
    static_cast<WebStream*>(self)->answer(message, QString::fromUtf8(path));
}

void WebStream::answer(SoupServerMessage* message, const QString& path)
{
    // libsoup interns method names: a pointer comparison is the check.
    const bool get = soup_server_message_get_method(message) == SOUP_METHOD_GET;
    // The path is tested before the method: a POST to a known path gets 405 with an Allow header,
    // a POST to an unknown one 404. HEAD is refused like any other method that is not GET. The
    // viewer limit applies to the stream alone, so the page and its status still answer when the
    // stream is full.
    if (path == QLatin1String("/") || path == QLatin1String("/status.json") || path == QLatin1String("/stream.mjpg")) {
        if (!get) {
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Allow", "GET");
            respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain", "method not allowed\n");
        } else if (path == QLatin1String("/")) {
            respond(message, SOUP_STATUS_OK, "text/html; charset=utf-8", pageText());
        } else if (path == QLatin1String("/status.json")) {
            respond(message, SOUP_STATUS_OK, "application/json", statusJson());
        } else if (clients() >= kMaxClients) {
            respond(message, SOUP_STATUS_SERVICE_UNAVAILABLE, "text/plain", "too many viewers\n");
        } else {
            addStreamClient(message);
        }
        return;
    }
    respond(message, SOUP_STATUS_NOT_FOUND, "text/plain", "not found\n");
}

void WebStream::addStreamClient(SoupServerMessage* message)
{
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_content_type(headers,
                                          QByteArray("multipart/x-mixed-replace;boundary=").append(kBoundary).constData(),
                                          nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // The body runs until the connection closes; written parts are not kept.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_EOF);
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
    g_signal_connect(message, "wrote-chunk", G_CALLBACK(&WebStream::onChunkWritten), this);
    g_signal_connect(message, "finished", G_CALLBACK(&WebStream::onFinished), this);
    // Waits for the first picture.
    soup_server_message_pause(message);

    auto client = std::make_unique<Client>();
    client->message = message;
    // The list holds pointers, so a Client keeps its address while others are added or erased;
    // deliverNewest() relies on this when it drops several in turn.
    m_clients.push_back(std::move(client));
    m_watched = true;
    g_print("Web stream: a client joined, %d watching\n", clients());
    Q_EMIT clientsChanged(clients());
}

// Leaves the client list alone and hands the picture over under m_newestLock, with a queued call
// to the object's own thread. The part is built before locking, so the lock covers little more
// than a move.
void WebStream::offer(GstBuffer* jpeg)
{
    if (!m_watched)
        return;
    GstMapInfo map;
    if (!gst_buffer_map(jpeg, &map, GST_MAP_READ))
        return;
    QByteArray part = QByteArray("--").append(kBoundary).append("\r\nContent-Type: image/jpeg\r\nContent-Length: ");
    // The length counts the JPEG bytes alone, not the line break that closes the part: a picture
    // of 20000 bytes gives Content-Length: 20000.
    part.append(QByteArray::number(qulonglong(map.size))).append("\r\n\r\n");
    part.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size)).append("\r\n");
    gst_buffer_unmap(jpeg, &map);

    QMutexLocker lock(&m_newestLock);
    m_newest = std::move(part);
    // One queued delivery is enough. If three pictures arrive before it runs, the third has
    // replaced the other two and is the one sent.
    if (m_deliveryQueued)
        return;
    m_deliveryQueued = true;
    QMetaObject::invokeMethod(this, &WebStream::deliverNewest, Qt::QueuedConnection);
}

void WebStream::deliverNewest()
{
    QByteArray picture;
    {
        QMutexLocker lock(&m_newestLock);
        // Cleared under the same lock that takes the picture, so a picture offered from here on
        // queues a delivery of its own.
        m_deliveryQueued = false;
        picture = std::exchange(m_newest, {});
    }
    if (picture.isEmpty())
        return;
    // Dropping changes the list: the stalled ones are found first.
    std::vector<Client*> stalled;
    // An idle client gets the picture at once. A busy one keeps it as its single waiting picture,
    // replacing an older one, so a slow reader skips pictures instead of building up a backlog.
    // Stalls are noticed only here, when a new picture arrives.
    for (const std::unique_ptr<Client>& client : m_clients) {
        if (!client->writing)
            send(*client, picture);
        else if (client->writingSince.elapsed() > kStallLimitMs)
            stalled.push_back(client.get());
        else
            client->waiting = picture;
    }
    for (Client* client : stalled)
        drop(*client);
}

void WebStream::send(Client& client, const QByteArray& picture)
{
    // Marks the client busy until onChunkWritten(), and starts the clock that the stall check
    // reads. The unpause must follow the append, so that there is something to write when the
    // message resumes.
    client.writing = true;
    client.writingSince.start();
    soup_message_body_append(soup_server_message_get_response_body(client.message), SOUP_MEMORY_COPY,
                             picture.constData(), gsize(picture.size()));
    soup_server_message_unpause(client.message);
}

void WebStream::onChunkWritten(SoupServerMessage* message, gpointer self)
{
    auto* stream = static_cast<WebStream*>(self);
    for (const std::unique_ptr<Client>& client : stream->m_clients) {
        if (client->message != message)
            continue;
        // With A being written, B and then C arriving, only C is waiting at this point and goes
        // out next; the exchange empties the slot so that it is not sent twice.
        client->writing = false;
        if (!client->waiting.isEmpty())
            stream->send(*client, std::exchange(client->waiting, {}));
        return;
    }
}

void WebStream::onFinished(SoupServerMessage* message, gpointer self)
{
    static_cast<WebStream*>(self)->forget(message);
}

void WebStream::drop(Client& client)
{
    g_print("Web stream: a client has not read for %d ms, dropped\n", kStallLimitMs);
    // Copied out first, because forget() destroys the Client this reference points to. forget()
    // also disconnects the handlers before the unpause, so the message resumes on the shut socket
    // without calling back here.
    SoupServerMessage* message = client.message;
    if (GSocket* socket = soup_server_message_get_socket(message))
        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
    forget(message);
    soup_server_message_unpause(message);
}

void WebStream::forget(SoupServerMessage* message)
{
    const auto found = std::find_if(m_clients.begin(), m_clients.end(),
                                    [message](const std::unique_ptr<Client>& client) { return client->message == message; });
    // A message that is no longer listed is ignored, so the count is neither printed nor signalled
    // twice for one client.
    if (found == m_clients.end())
        return;
    g_signal_handlers_disconnect_by_data(message, this);
    m_clients.erase(found);
    // Once the last client has left, offer() returns before mapping or copying any picture.
    m_watched = !m_clients.empty();
    g_print("Web stream: a client left, %d watching\n", clients());
    Q_EMIT clientsChanged(clients());
}

// This and the setters below only store a value, which goes out with the next request for
// /status.json. They take no lock, so they belong on the thread that answers requests.
void WebStream::setCableLength(const QString& text)
{
    m_cableLength = text;
}

void WebStream::setUnit(const QString& unit)
{
    m_unit = unit;
}

void WebStream::setDamageDescription(const QString& text)
{
    m_damageDescription = text;
}

void WebStream::setRecording(bool recording)
{
    m_recording = recording;
}

void WebStream::setBattery(const QString& state)
{
    m_battery = state;
}

// QJsonObject sorts its keys, so the order written here is not the order sent: battery comes first
// and unit last. The recording flag is a JSON boolean, the other values are strings.
QByteArray WebStream::statusJson() const
{
    const QJsonObject status{{QStringLiteral("length"), m_cableLength},
                             {QStringLiteral("unit"), m_unit},
                             {QStringLiteral("damage"), m_damageDescription},
                             {QStringLiteral("recording"), m_recording},
                             {QStringLiteral("battery"), m_battery}};
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}
