#pragma once
// The web view of the network stream: an HTTP server (libsoup) on the Wi-Fi
// address, port 8080, serving a page for a phone ("/"), the camera as
// multipart JPEG ("/stream.mjpg") and the unit's status ("/status.json").
//
// The pictures are the running form's own encoder output, handed over by
// offer() from its streaming thread and sent to every client as they are.
// Each client has at most one picture being written and the newest one
// waiting; one whose picture has not been written within kStallLimitMs is
// dropped. Nothing here reads the card or touches the screen.

#include <gst/gst.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

class WebStream : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8080;
    static constexpr int kMaxClients = 8;
    static constexpr int kStallLimitMs = 2000;

    explicit WebStream(QObject* parent = nullptr);
    ~WebStream() override;

    // Serves on `address` only (an IPv4 or IPv6 literal), replacing a server
    // on another address; false (and the reason on stderr) when it cannot listen.
    bool serve(const QString& address);
    // Closes the server and every client's connection.
    void close();
    bool isServing() const { return m_server != nullptr; }
    QString address() const { return m_address; }
    int clients() const { return int(m_clients.size()); }
    // What a phone opens to watch a unit on `address`; empty without one.
    static QString pageAddress(const QString& address);

    // A JPEG picture of the encoder (any thread); copied only while someone watches.
    void offer(GstBuffer* jpeg);

    // What /status.json and the page report.
    void setCableLength(const QString& text);
    void setUnit(const QString& unit);
    void setDamageDescription(const QString& text);
    void setRecording(bool recording);
    void setBattery(const QString& state);

Q_SIGNALS:
    void clientsChanged(int clients);

private:
    struct Client {
        SoupServerMessage* message = nullptr;
        bool writing = false;
        QByteArray waiting;
        QElapsedTimer writingSince;
    };

    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    static void onChunkWritten(SoupServerMessage* message, gpointer self);
    static void onFinished(SoupServerMessage* message, gpointer self);
    void answer(SoupServerMessage* message, const QString& path);
    void addStreamClient(SoupServerMessage* message);
    void send(Client& client, const QByteArray& picture);
    void drop(Client& client);
    void forget(SoupServerMessage* message);
    void deliverNewest();
    QByteArray statusJson() const;

    SoupServer* m_server = nullptr;
    QString m_address;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::atomic<bool> m_watched{false};

    QMutex m_newestLock;
    QByteArray m_newest;
    bool m_deliveryQueued = false;

    QString m_cableLength;
    QString m_unit;
    QString m_damageDescription;
    bool m_recording = false;
    QString m_battery;
};
