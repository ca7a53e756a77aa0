// The kernel's message log as the card watch reads it, and the card state the
// lines added lead to from each state a card event can start in. Every input
// is one turn of the log: it is cut to nothing, then grows by the input's
// first half and by its second half, with a look after each change.

#include "fuzzunit.h"
#include "mainwindow/mainwindow.h"
#include "storage/kernelmessages.h"

#include <QFile>

namespace {

constexpr eMainStates kBefore[] = {eStateLive, eStateSDCardInserted, eStateSDCardRemoved, eStateSDCardCorrupt};

// One watcher for the whole run: closing an inotify instance waits for the
// kernel, which would make every input take milliseconds.
KernelMessages* watch()
{
    static KernelMessages messages(nullptr);
    return &messages;
}

QList<QByteArray> lookAfterAdding(const QString& log, const QByteArray& added)
{
    QFile file(log);
    file.open(QIODevice::Append);
    file.write(added);
    file.close();
    QList<QByteArray> lines;
    const QMetaObject::Connection collect = QObject::connect(
        watch(), &KernelMessages::linesAdded, [&lines](const QList<QByteArray>& batch) { lines += batch; });
    watch()->look(log);
    QObject::disconnect(collect);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString log = fuzz::writeUnitFile(QStringLiteral("/var/log/messages"), QByteArray());
    watch()->look(log);
    const qsizetype half = input.size() / 2;
    const QList<QByteArray> batches[] = {lookAfterAdding(log, input.first(half)),
                                         lookAfterAdding(log, input.sliced(half))};
    for (const eMainStates before : kBefore) {
        eMainStates state = before;
        for (const QList<QByteArray>& lines : batches) {
            const eMainStates after = MainWindow::cardStateAfter(lines, state);
            fuzz::require(after == state || after == eStateSDCardInserted || after == eStateSDCardRemoved
                              || after == eStateSDCardCorrupt,
                          "kernel messages lead to a card state or leave the state alone");
            state = after;
        }
    }
    return 0;
}
