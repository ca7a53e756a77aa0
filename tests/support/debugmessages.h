#pragma once
// Collects the debug messages (qDebug and friends) written while it lives, and
// passes them on. Qt Test handles these messages itself, so a capture of
// standard error does not see them.

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the debug messages written while it lives, and passes them on.
class DebugMessages {
public:
    DebugMessages()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugMessages::handle);
    }
    ~DebugMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    DebugMessages(const DebugMessages&) = delete;
    DebugMessages& operator=(const DebugMessages&) = delete;

    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        s_current->m_lines << message;
        s_current->m_previous(type, context, message);
    }

    static inline DebugMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
