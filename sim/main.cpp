// kolva4-sim: lays out a simulated unit, changes its simulated hardware and
// drives the application running on it. Every verb answers one line on
// standard output; a failure gives its reason on standard error and a non-zero
// exit status.

#include "controlprotocol.h"
#include "monkey.h"
#include "packagesigning.h"
#include "simunit.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// Status 1 means that the work itself failed, 2 that the command line was wrong.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kApplicationTimeoutMs = 30000;
// Added to the time of a wait-state, so that the application's own limit runs out first and its
// answer still gets through.
constexpr int kWaitStateMarginMs = 5000;

QString usage()
{
    QString text = QStringLiteral(
        "Usage: kolva4-sim init ROOT\n"
        "       kolva4-sim [--root ROOT] VERB [ARGUMENT...]\n"
        "ROOT is the simulated unit's folder; it defaults to $KOLVA_SIM_ROOT.\n"
        "\n"
        "Upgrade packages:\n"
        "  sign PACKAGE [KEYFILE]   writes PACKAGE.sig, signed with KEYFILE or else with the\n"
        "                           stand-in key of ROOT (ROOT/sim/upgrade/signing.key)\n"
        "\n"
        "Simulated hardware:\n"
        "  card insert|remove|corrupt|full|space|busy|idle|refuse|accept\n"
        "                           refuse: every write of the running application fails\n"
        "  usb attach|detach\n"
        "  board set NAME VALUE     NAME: cable raw battery temp (16 bits), supply lock reel60 fw\n"
        "                           (bytes); VALUE decimal or 0x hex, negative as two's complement\n"
        "  board get NAME           NAME: also algorithm\n"
        "  board fail on|off|N      bus transactions fail: all, none, the next N\n"
        "  signal on|off            the video decoder's lock to a camera signal\n"
        "  camera unplug|plug       the capture device missing (the camera fails when next\n"
        "                           started) or back to the test picture\n"
        "  camera still|moving      the test picture stands still or moves, from the\n"
        "                           camera's next start\n"
        "\n"
        "Soak of the running application:\n"
        "  monkey --minutes N --seed S [--steps FILE]\n"
        "                           random touches and hardware events for N minutes; a failing\n"
        "                           run keeps its last steps in FILE (monkey-S.steps)\n"
        "  monkey --replay FILE     the steps a failing run kept\n"
        "\n"
        "Running application (through ROOT/run/control.sock):\n");
    // Taken from the table that also decides which verbs are accepted, so a verb added there
    // appears here too.
    for (const sim::ControlVerb& verb : sim::controlVerbs())
        text += QStringLiteral("  %1 %2").arg(QLatin1String(verb.name), QLatin1String(verb.arguments)).trimmed()
            + QLatin1Char('\n');
    return text;
}

void printLine(std::FILE* stream, const QString& text)
{
    // The text is an argument and not the format, so a percent sign in it is printed as it stands.
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// Hands the status back, so that a caller can report and return in one statement.
int failure(const QString& reason, int status = kExitFailure)
{
    printLine(stderr, QStringLiteral("kolva4-sim: ") + reason);
    return status;
}

int usageError(const QString& reason)
{
    return failure(reason + QStringLiteral(" (kolva4-sim --help lists the verbs)"), kExitUsage);
}

// Decimal or 0x hexadecimal, with an optional minus sign; a leading zero is
// not octal.
std::optional<int> parseValue(const QString& text)
{
    // Group 1 is the sign, group 2 the hexadecimal digits and group 3 the decimal ones: "-0x10"
    // gives -16, "010" gives 10.
    static const QRegularExpression number(QStringLiteral("^(-?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    // The digits are converted without their sign, so the range is the same both ways: 2147483648
    // is refused, with or without a minus.
    const int magnitude = match.hasCaptured(2) ? match.captured(2).toInt(&ok, 16) : match.captured(3).toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return match.captured(1).isEmpty() ? magnitude : -magnitude;
}

// The verbs that change the simulated hardware.
int runHardwareVerb(sim::SimulatedUnit& unit, const QStringList& words)
{
    const QString& verb = words.first();
    const QStringList arguments = words.mid(1);
    QString error;
    QString answer = QStringLiteral("ok");
    bool done = false;
    // These four share one shape, a verb and a single action. What remains is board, because
    // main() sends only hardware verbs here.
    if (verb == QLatin1String("card") || verb == QLatin1String("usb") || verb == QLatin1String("signal")
        || verb == QLatin1String("camera")) {
        if (arguments.size() != 1)
            return usageError(QStringLiteral("%1 takes one action").arg(verb));
        if (verb == QLatin1String("card"))
            done = unit.card(arguments.first(), &error);
        else if (verb == QLatin1String("usb"))
            done = unit.usb(arguments.first(), &error);
        else if (verb == QLatin1String("signal"))
            done = unit.signal(arguments.first(), &error);
        else
            done = unit.camera(arguments.first(), &error);
    } else if (arguments.value(0) == QLatin1String("set") && arguments.size() == 3) {
        // The number is checked before the unit is touched, so a mistyped value changes nothing
        // and counts as a usage error.
        const std::optional<int> value = parseValue(arguments.at(2));
        if (!value)
            return usageError(QStringLiteral("\"%1\" is not a number").arg(arguments.at(2)));
        done = unit.setBoard(arguments.at(1), *value, &error);
    } else if (arguments.value(0) == QLatin1String("get") && arguments.size() == 2) {
        int value = 0;
        done = unit.board(arguments.at(1), &value, &error);
        // After a failed read this holds no reading, but the test of `done` below comes before the
        // printing.
        answer = QString::number(value);
    } else if (arguments.value(0) == QLatin1String("fail") && arguments.size() == 2) {
        done = unit.boardFail(arguments.at(1), &error);
    } else {
        return usageError(QStringLiteral("board takes set NAME VALUE, get NAME or fail on|off|N"));
    }
    if (!done)
        return failure(error);
    printLine(stdout, answer);
    return 0;
}

int runApplicationVerb(const QString& root, const QStringList& words)
{
    // Not null, because main() has already looked the verb up; a new caller has to do the same.
    const sim::ControlVerb* verb = sim::findControlVerb(words.first());
    // The verb itself is among the words: "wait-state NAME 3000" has three words and two
    // arguments.
    const int argumentCount = static_cast<int>(words.size()) - 1;
    if (argumentCount < verb->minArguments || argumentCount > verb->maxArguments)
        return usageError(QStringLiteral("usage: %1 %2").arg(words.first(), QLatin1String(verb->arguments)));
    int timeoutMs = kApplicationTimeoutMs;
    if (words.first() == QLatin1String("wait-state")) {
        bool ok = true;
        // `ok` stays true when the time is left out, so the error text below reads the third word
        // only when there is one.
        const int waitMs = argumentCount == 2 ? words.at(2).toInt(&ok, 10) : sim::kDefaultWaitStateMs;
        if (!ok || waitMs < 0)
            return usageError(QStringLiteral("\"%1\" is not a time in milliseconds").arg(words.at(2)));
        // With 3000 ms asked for, the socket waits 8000; with the default of 10000 it waits 15000.
        timeoutMs = waitMs + kWaitStateMarginMs;
    }
    QString reply;
    if (!sim::sendControlRequest(root, words, &reply, timeoutMs))
        return failure(reply);
    printLine(stdout, reply);
    return 0;
}

// monkey --minutes N --seed S [--steps FILE] | monkey --replay FILE
int runMonkey(sim::SimulatedUnit& unit, const QStringList& words)
{
    const QStringList options = words.mid(1);
    // Each option must have its value, so an odd number of words cannot be paired up.
    if (options.size() % 2 != 0)
        return usageError(QStringLiteral("monkey options each take a value"));
    QHash<QString, QString> values;
    // An option given twice keeps its last value: "--seed 1 --seed 2" runs with seed 2.
    for (qsizetype at = 0; at < options.size(); at += 2)
        values.insert(options.at(at), options.at(at + 1));
    sim::Monkey monkey(unit, stdout);
    bool passed = false;
    // A replay accepts no other option; together with one it goes to the branch below and ends in
    // the usage error.
    if (values.contains(QStringLiteral("--replay")) && values.size() == 1) {
        passed = monkey.replay(values.value(QStringLiteral("--replay")));
    } else {
        // take() removes each known option, so whatever is left in `values` afterwards is unknown.
        // A missing option yields an empty text, which parseValue() refuses. Zero minutes are
        // accepted: no random steps, just the closing sequence.
        const std::optional<int> minutes = parseValue(values.take(QStringLiteral("--minutes")));
        const std::optional<int> seed = parseValue(values.take(QStringLiteral("--seed")));
        const QString stepsFile = values.take(QStringLiteral("--steps"));
        if (!minutes || *minutes < 0 || !seed || *seed < 0 || !values.isEmpty())
            return usageError(QStringLiteral("usage: monkey --minutes N --seed S [--steps FILE] | --replay FILE"));
        passed = monkey.run(*minutes, quint32(*seed),
                            stepsFile.isEmpty() ? QStringLiteral("monkey-%1.steps").arg(*seed) : stepsFile);
    }
    if (!passed)
        return failure(QStringLiteral("monkey: ") + monkey.failure());
    printLine(stdout, QStringLiteral("ok"));
    return 0;
}

// Decides which way main() sends a verb. runHardwareVerb() treats a verb it does not name as
// board, so one added here needs its own branch there.
bool isHardwareVerb(const QString& verb)
{
    return verb == QLatin1String("card") || verb == QLatin1String("usb") || verb == QLatin1String("board")
        || verb == QLatin1String("signal") || verb == QLatin1String("camera");
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    // The first argument is the program's own name.
    QStringList words = application.arguments().mid(1);

    // value(0) gives an empty text when there are no words, so none of these tests needs a check
    // of the size.
    if (words.value(0) == QLatin1String("--help") || words.value(0) == QLatin1String("-h")) {
        std::fputs(usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    // The environment is only the default: --root replaces it, and is recognised only in front of
    // the verb.
    QString root = qEnvironmentVariable("KOLVA_SIM_ROOT");
    if (words.value(0) == QLatin1String("--root")) {
        if (words.size() < 2)
            return usageError(QStringLiteral("--root needs a folder"));
        root = words.at(1);
        words = words.mid(2);
    }
    if (words.isEmpty())
        return usageError(QStringLiteral("no verb given"));

    // A reference into `words`, so the list must not be changed from here on.
    const QString& verb = words.first();
    if (verb == QLatin1String("init")) {
        if (words.size() > 2)
            return usageError(QStringLiteral("usage: init ROOT"));
        // A folder named after init wins over --root and the environment.
        const QString initRoot = words.value(1, root);
        if (initRoot.isEmpty())
            return usageError(QStringLiteral("init needs the folder of the simulated unit"));
        // Handled ahead of the check for the /sim folder further down, since the folder to be laid
        // out need not have one yet.
        sim::SimulatedUnit unit(initRoot);
        QString error;
        if (!unit.init(&error))
            return failure(error);
        printLine(stdout, unit.root());
        return 0;
    }

    if (verb == QLatin1String("sign")) {
        if (words.size() < 2 || words.size() > 3)
            return usageError(QStringLiteral("usage: sign PACKAGE [KEYFILE]"));
        // Signing needs a unit only for its key; with a KEYFILE it works without any root.
        if (words.size() == 2 && root.isEmpty())
            return usageError(QStringLiteral("sign needs a KEYFILE, or --root ROOT for the unit's stand-in key"));
        const QString keyFile = words.size() == 3 ? words.at(2) : sim::SimulatedUnit(root).signingKeyFile();
        QString error;
        if (!sim::signPackage(words.at(1), keyFile, &error))
            return failure(error);
        printLine(stdout, words.at(1) + QStringLiteral(".sig"));
        return 0;
    }

    // The verb is checked before the root, so a mistyped verb is reported as such even when no
    // unit is given.
    const bool isMonkey = verb == QLatin1String("monkey");
    if (!isHardwareVerb(verb) && !isMonkey && !sim::findControlVerb(verb))
        return usageError(QStringLiteral("unknown verb \"%1\"").arg(verb));
    if (root.isEmpty())
        return usageError(QStringLiteral("no simulated unit: give --root ROOT or set KOLVA_SIM_ROOT"));
    sim::SimulatedUnit unit(root);
    // Without this folder the remaining verbs are turned away before they change or contact
    // anything.
    if (!QFileInfo(unit.root() + QStringLiteral("/sim")).isDir())
        return failure(QStringLiteral("%1 is not a simulated unit (kolva4-sim init %1 lays one out)")
                           .arg(unit.root()));
    if (isMonkey)
        return runMonkey(unit, words);
    return isHardwareVerb(verb) ? runHardwareVerb(unit, words) : runApplicationVerb(unit.root(), words);
}
