#pragma once
// The control protocol between kolva4-sim and the application running on a
// simulated unit, over the local socket <root>/run/control.sock. A request is
// one line holding a UTF-8 JSON array of strings, ["verb", "arg", ...]; the
// reply is one line holding a JSON object {"ok": true|false, "text": "..."}.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sim {

struct ControlReply {
    bool ok = false;
    QString text;
};

// A verb the application answers, with the number of arguments it takes.
struct ControlVerb {
    const char* name;
    int minArguments;
    int maxArguments;
    const char* arguments;  // as shown in the usage text
};

// wait-state without a time limit waits this long.
constexpr int kDefaultWaitStateMs = 10000;

QString controlSocketPath(const QString& root);

// Every verb of the application, in the order the usage text lists them.
QList<ControlVerb> controlVerbs();
// nullptr for a verb the application does not know.
const ControlVerb* findControlVerb(const QString& name);

// Each encoding is one line, ended by a line feed.
QByteArray encodeControlRequest(const QStringList& request);
QByteArray encodeControlReply(const ControlReply& reply);
// `line` may still end in its line feed.
bool decodeControlRequest(const QByteArray& line, QStringList* request, QString* error = nullptr);
bool decodeControlReply(const QByteArray& line, ControlReply* reply, QString* error = nullptr);

// Sends `request` to the application on the unit at `root` and waits up to
// `timeoutMs` for the answer. True when the application answered ok; `reply`
// then holds its text, otherwise the reason for the failure (the
// application's own, no application running, no answer in time).
bool sendControlRequest(const QString& root, const QStringList& request, QString* reply, int timeoutMs);

}  // namespace sim
