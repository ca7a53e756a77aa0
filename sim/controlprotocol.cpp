/*
 * Turns control requests and replies into single lines of JSON and back, and carries one whole
 * exchange with the application over its local socket. A request passes through the encoder, the
 * socket and the reply decoder in turn, under a single time limit. The decoders fill their output
 * only once the whole line has proved valid. The verb table serves both the lookup and the usage
 * text.
 */
#include "controlprotocol.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocalSocket>

#include <iterator>

namespace sim {
namespace {

// wait-state is the one row whose two limits differ, because its time may be left out.
const ControlVerb kVerbs[] = {
    {"click", 1, 1, "OBJECTNAME"},
    {"tap", 2, 2, "X Y"},
    {"drag", 4, 4, "X1 Y1 X2 Y2"},
    {"select", 2, 2, "OBJECTNAME TEXT"},
    {"key", 1, 1, "NAME"},
    {"type", 1, 1, "TEXT"},
    {"press-key", 1, 1, "CAPTION"},
    {"state", 0, 0, ""},
    {"wait-state", 1, 2, "NAME [MS]"},
    {"look", 0, 0, ""},
    {"widget", 1, 1, "OBJECTNAME"},
    {"dialog", 0, 0, ""},
    {"screenshot", 1, 1, "FILE.png"},
    {"heap", 0, 0, ""},
    {"quit", 0, 0, ""},
    {"hang-main-loop", 1, 1, "MS"},
};

// Returns false so that a caller can store the reason and give up in one statement; a null `error`
// drops the reason.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QJsonDocument parseLine(const QByteArray& line, QString* error)
{
    QJsonParseError parseError{};
    // On a syntax error the document is null, which is what both decoders test for.
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &parseError);
    if (parseError.error != QJsonParseError::NoError && error)
        *error = QStringLiteral("not JSON: %1").arg(parseError.errorString());
    return document;
}

}  // namespace

QString controlSocketPath(const QString& root)
{
    return root + QStringLiteral("/run/control.sock");
}

QList<ControlVerb> controlVerbs()
{
    return QList<ControlVerb>(std::begin(kVerbs), std::end(kVerbs));
}

const ControlVerb* findControlVerb(const QString& name)
{
    // The pointer handed out leads into the static table, so it stays valid while the program runs
    // and must not be deleted.
    for (const ControlVerb& verb : kVerbs) {
        if (name == QLatin1String(verb.name))
            return &verb;
    }
    return nullptr;
}

QByteArray encodeControlRequest(const QStringList& request)
{
    return QJsonDocument(QJsonArray::fromStringList(request)).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray encodeControlReply(const ControlReply& reply)
{
    const QJsonObject object{{QStringLiteral("ok"), reply.ok}, {QStringLiteral("text"), reply.text}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool decodeControlRequest(const QByteArray& line, QStringList* request, QString* error)
{
    const QJsonDocument document = parseLine(line, error);
    if (document.isNull())
        return false;
    if (!document.isArray() || document.array().isEmpty())
        return fail(error, QStringLiteral("a request is a non-empty array of strings"));
    // Collected apart from `request`, which stays untouched when a later element turns out not to
    // be a string.
    QStringList words;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return fail(error, QStringLiteral("a request is a non-empty array of strings"));
        words << value.toString();
    }
    *request = words;
    return true;
}

bool decodeControlReply(const QByteArray& line, ControlReply* reply, QString* error)
{
    const QJsonDocument document = parseLine(line, error);
    if (document.isNull())
        return false;
    // A document holding an array gives an empty object here; its missing values then fail the
    // type test below.
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QStringLiteral("ok"));
    const QJsonValue text = object.value(QStringLiteral("text"));
    if (!ok.isBool() || !text.isString())
        return fail(error, QStringLiteral("a reply is an object with a boolean ok and a string text"));
    reply->ok = ok.toBool();
    reply->text = text.toString();
    return true;
}

bool sendControlRequest(const QString& root, const QStringList& request, QString* reply, int timeoutMs)
{
    // One deadline covers connecting and reading: of 2000 ms, 300 spent on connecting leave 1700
    // for the answer.
    const QDeadlineTimer deadline(timeoutMs);
    const QString socketPath = controlSocketPath(root);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
        const bool nobodyListens = socket.error() == QLocalSocket::ServerNotFoundError
            || socket.error() == QLocalSocket::ConnectionRefusedError;
        return fail(reply, nobodyListens
                               ? QStringLiteral("no application is running on the simulated unit %1 "
                                                "(nothing serves %2)")
                                     .arg(root, socketPath)
                               : QStringLiteral("cannot reach the application at %1: %2")
                                     .arg(socketPath, socket.errorString()));
    }

    socket.write(encodeControlRequest(request));
    socket.flush();
    QByteArray answer;
    // The answer may arrive in pieces. Bytes already buffered are taken without waiting, since the
    // wait is for new data.
    while (!answer.contains('\n')) {
        if (socket.bytesAvailable() == 0
            && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // The wait also ends early when the other side closes; the deadline tells the two
            // cases apart.
            return fail(reply, deadline.hasExpired()
                                   ? QStringLiteral("the application did not answer within %1 ms").arg(timeoutMs)
                                   : QStringLiteral("the application closed the connection without an answer"));
        }
        answer += socket.readAll();
    }

    ControlReply decoded;
    QString error;
    // Anything after the first line feed is ignored.
    if (!decodeControlReply(answer.left(answer.indexOf('\n')), &decoded, &error))
        return fail(reply, QStringLiteral("the application's answer is garbled: %1").arg(error));
    if (reply)
        *reply = decoded.text;
    return decoded.ok;
}

}  // namespace sim
