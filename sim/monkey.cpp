/*
 * Drives the application on a simulated unit with random or recorded steps and checks after each
 * one that it still answers. connectToApplication() comes first, because the process number it
 * finds serves the memory figures and the check for a crash. Random and replayed steps alike go
 * through perform(), which records, carries out and then looks at the screen. Both kinds of run
 * end in finish(), which calms the hardware, finds the way back to live view and tries one last
 * event. A failure leaves its reason in m_failure and travels up as false.
 */
#include "monkey.h"

#include "controlprotocol.h"
#include "simunit.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>

#include <sys/socket.h>

#include <algorithm>
#include <iterator>

namespace sim {
namespace {

// The application must answer a look within this time after every step.
constexpr int kAnswerLimitMs = 2000;
// A touch answers once the application has settled; longer is a hang.
constexpr int kStepLimitMs = 10000;
// Only the latest steps are kept: step 201 pushes out the first.
constexpr int kKeptSteps = 200;
// How long the application may take, pressing back, to come to live view.
constexpr int kBackToLiveViewMs = 60000;
// Time allowed for the screen that must follow an event in finish().
constexpr int kFinalScreenMs = 10000;
// Battery and temperature readings that never switch the unit off.
constexpr int kBatteryReadings[] = {950, 900, 860, 830, 810, 700};
constexpr int kTemperatureReadings[] = {400, 300, 190, 120};
// The readings finish() sets before it looks for the way back.
constexpr int kNeutralBattery = 950;
constexpr int kNeutralTemperature = 400;
// The highest random cable reading, itself included.
constexpr int kLongestCable = 20000;

// These verbs act on the simulated unit directly; other steps except wait go through the control
// socket. Each verb listed needs its branch in applyHardware().
bool isHardware(const QString& verb)
{
    return verb == QLatin1String("card") || verb == QLatin1String("usb") || verb == QLatin1String("board")
        || verb == QLatin1String("signal");
}

// A way back: a back button, a dialog's cancel.
bool leadsBack(const QString& description)
{
    // The match is case-sensitive, hence the two spellings of cancel.
    return description.contains(QLatin1String("Back")) || description.contains(QLatin1String("Cancel"))
        || description.contains(QLatin1String("cancel"));
}

bool isEditorState(const QString& state)
{
    // A prefix test, so it takes in each state whose name begins this way.
    return state.startsWith(QLatin1String("eStatePlaybackEdit"));
}

// The targets a user of that screen goes for most: capture and the browser in
// live view, the mark-up tools and the picture in the editor, editing and
// renaming a picture, the thumbnails of the browser.
bool isFocus(const QString& state, const QString& description)
{
    // Live view needs exact names, while the other screens are matched by parts of the
    // description.
    if (state == QLatin1String("eStateLive"))
        return description == QLatin1String("btn_menu_Capture") || description == QLatin1String("btn_menu_Thumbnails");
    // The ways back are left out here because randomStep() draws them with a share of their own.
    if (isEditorState(state))
        return description.startsWith(QLatin1String("viewport of"))
            || (description.contains(QLatin1String("ImageEdit")) && !leadsBack(description));
    if (state == QLatin1String("eStatePlaybackSnapshot"))
        return description.contains(QLatin1String("EditImage")) || description.contains(QLatin1String("FileRename"));
    if (state == QLatin1String("eStatePlaybackThumbnailsSelectable"))
        return description.startsWith(QLatin1String("item "));
    return false;
}

QString stepText(const QStringList& words, const QString& note)
{
    // replay() cuts a line at the hash sign: "tap 10 20  # btn_menu_Capture in eStateLive" gives
    // the three words of the step and, behind the hash, its note.
    const QString text = words.join(QLatin1Char(' '));
    return note.isEmpty() ? text : text + QStringLiteral("  # ") + note;
}

}  // namespace

Monkey::Monkey(SimulatedUnit& unit, std::FILE* out)
    : m_unit(unit)
    , m_out(out)
{
}

QString Monkey::failure() const
{
    return m_failure;
}

bool Monkey::run(int minutes, quint32 seed, const QString& stepsFile)
{
    // The same seed gives the same draws, but the steps also depend on what the application shows
    // at each turn.
    m_random.seed(seed);
    m_header = QStringLiteral("# kolva4-sim monkey --seed %1\n").arg(seed);
    report(QStringLiteral("seed %1, %2 minutes").arg(seed).arg(minutes));
    bool ok = connectToApplication();
    QElapsedTimer clock;
    // Started after the connection is made, so connecting takes nothing from the minutes asked
    // for.
    clock.start();
    int minutesReported = 0;
    while (ok && clock.elapsed() < qint64(minutes) * 60000) {
        Screen screen;
        QList<Target> offered;
        // The chain stops at the first part that fails, and that part has already stored the
        // reason. The step is chosen from the screen as it is now, after the previous step has
        // taken effect.
        ok = look(&screen) && targets(&offered) && perform(randomStep(screen, offered));
        // A minute's figures are taken in live view, the same screen each time,
        // so that a playing video or a page of pictures held at that moment
        // does not pass for growth; without live view they wait at most a minute.
        const qint64 due = qint64(minutesReported + 1) * 60000;
        // Minute 1 is due at 60 s. In live view it is reported at once, otherwise on the next
        // return there, and at 120 s wherever the application is.
        if (ok && clock.elapsed() >= due && (m_inLiveView || clock.elapsed() >= due + 60000))
            reportMinute(++minutesReported);
    }
    // Passes on the minutes not yet reported: with 3 of 5 printed, finish() prints 4 and 5.
    ok = ok && finish(minutesReported + 1, minutes);
    reportCounts();
    // Only randomStep() raises these three, so they are reported here and not in reportCounts(),
    // which a replay uses too.
    report(QStringLiteral("hardware events in the still's pause %1, at the save question %2, with the keyboard "
                          "open %3")
               .arg(m_eventsInStillPause)
               .arg(m_eventsAtSaveQuestion)
               .arg(m_eventsWithKeyboard));
    if (!ok) {
        // The steps of finish() are among those kept, as they also go through perform().
        keepSteps(stepsFile);
        report(QStringLiteral("the last %1 steps are in %2 (monkey --replay %2 repeats them)")
                   .arg(m_lastSteps.size())
                   .arg(stepsFile));
    }
    return ok;
}

bool Monkey::replay(const QString& stepsFile)
{
    QFile file(stepsFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1: %2").arg(stepsFile, file.errorString()));
    // The steps come from the file, so the seed matters only for the draw of the last event in
    // finish().
    static const QRegularExpression seedLine(QStringLiteral("^# kolva4-sim monkey --seed (\\d+)"));
    QList<Step> steps;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (const QRegularExpressionMatch seed = seedLine.match(line); seed.hasMatch())
            m_random.seed(seed.captured(1).toUInt());
        // What stands before the first hash sign is the step, and all after it the note. A line
        // that begins with the sign has no words and is skipped.
        const QString words = line.section(QLatin1Char('#'), 0, 0).simplified();
        if (!words.isEmpty())
            steps.append({words.split(QLatin1Char(' ')), line.section(QLatin1Char('#'), 1).trimmed()});
    }
    report(QStringLiteral("replaying %1 steps of %2").arg(steps.size()).arg(stepsFile));
    if (!connectToApplication())
        return false;
    for (const Step& step : std::as_const(steps)) {
        if (!perform(step))
            return false;
    }
    // The first minute lies after the last, so a replay prints no minute figures.
    const bool ok = finish(1, 0);
    reportCounts();
    return ok;
}

bool Monkey::connectToApplication()
{
    // This connection serves only to identify the process and closes on return; each later request
    // opens its own.
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath(m_unit.root()));
    if (!socket.waitForConnected(kAnswerLimitMs))
        return fail(QStringLiteral("no application answers on %1: %2")
                        .arg(controlSocketPath(m_unit.root()), socket.errorString()));
    // The process at the other end of the control socket is the application.
    ucred peer{};
    socklen_t size = sizeof(peer);
    // For a connected local socket Linux names the process that called listen() at the other end.
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return fail(QStringLiteral("cannot tell the application's process from its control socket"));
    // Set before the report below, because memoryText() reads the status of this process.
    m_pid = peer.pid;
    report(QStringLiteral("application process %1, %2").arg(m_pid).arg(memoryText()));
    return true;
}

bool Monkey::fail(const QString& reason)
{
    // Kept for failure(); the false lets a caller pass the failure on in the same statement.
    m_failure = reason;
    return false;
}

bool Monkey::perform(const Step& step)
{
    // Counted, recorded and printed before it is carried out, so that a step that brings the
    // application down is the last one in the record.
    ++m_stepCount;
    m_lastSteps.append(step);
    if (m_lastSteps.size() > kKeptSteps)
        m_lastSteps.removeFirst();
    report(QStringLiteral("%1 %2").arg(m_stepCount).arg(stepText(step.words, step.note)));

    const QString& verb = step.words.first();
    QString reply;
    if (verb == QLatin1String("wait")) {
        ++m_waits;
        // A wait without a number converts to 0 and does not pause.
        QThread::msleep(step.words.value(1).toULong());
    } else if (isHardware(verb)) {
        ++m_hardwareEvents;
        // A refusal by the simulated hardware is reported but does not end the run.
        if (!applyHardware(step.words, &reply))
            report(QStringLiteral("  refused: ") + reply);
    } else {
        // The comparison adds 1 for a tap and 0 for any other verb a steps file may hold.
        m_touches += verb == QLatin1String("tap");
        QElapsedTimer took;
        took.start();
        if (!sendControlRequest(m_unit.root(), step.words, &reply, kStepLimitMs)) {
            // A false answer covers both a refusal and silence. Only when the whole limit has gone
            // by is it taken for a hang; a quick refusal is just reported, and the look below
            // finds out whether the application still answers.
            if (took.elapsed() >= kStepLimitMs)
                return fail(QStringLiteral("step %1 (%2) got no answer within %3 ms")
                                .arg(m_stepCount)
                                .arg(stepText(step.words, step.note))
                                .arg(kStepLimitMs));
            report(QStringLiteral("  refused: ") + reply);
        }
    }
    // Done after waits and hardware events as well. The screen itself is dropped, but look() also
    // brings m_inLiveView and the count of returns up to date.
    Screen screen;
    return look(&screen);
}

bool Monkey::applyHardware(const QStringList& words, QString* error)
{
    const QString& verb = words.first();
    const QString action = words.value(1);
    if (verb == QLatin1String("card"))
        return m_unit.card(action, error);
    if (verb == QLatin1String("usb"))
        return m_unit.usb(action, error);
    if (verb == QLatin1String("signal"))
        return m_unit.signal(action, error);
    // The words keep the layout of the command line: "board fail 3" has its value third, "board
    // set cable 1200" its name third and its value fourth.
    if (action == QLatin1String("fail"))
        return m_unit.boardFail(words.value(2), error);
    if (action == QLatin1String("set"))
        return m_unit.setBoard(words.value(2), words.value(3).toInt(), error);
    *error = QStringLiteral("not a hardware step: %1").arg(words.join(QLatin1Char(' ')));
    return false;
}

bool Monkey::look(Screen* screen)
{
    QString state;
    QString reply;
    // The dialog is asked for only when the state was answered. If the state request fails,
    // `reply` stays empty and the message below takes its reason from `state`.
    const bool answered = sendControlRequest(m_unit.root(), {QStringLiteral("state")}, &state, kAnswerLimitMs)
        && sendControlRequest(m_unit.root(), {QStringLiteral("dialog")}, &reply, kAnswerLimitMs);
    if (answered) {
        // Only the first word of the answer is the state's name.
        screen->state = state.section(QLatin1Char(' '), 0, 0);
        screen->dialog = reply;
        // A dialog on top of live view does not count as live view.
        const bool live = screen->state == QLatin1String("eStateLive") && reply == QLatin1String("none");
        // Counts arrivals only: staying in live view adds nothing, nor does finding it before the
        // first step.
        m_returnsToLiveView += live && !m_inLiveView && m_stepCount > 0;
        m_inLiveView = live;
        return true;
    }
    // An application that crashed or quit may take a moment to end.
    const QDeadlineTimer ending(kAnswerLimitMs);
    // Looks every 50 ms and goes on as soon as the process has ended, so that the message can say
    // whether it crashed or merely fell silent.
    while (applicationAlive() && !ending.hasExpired())
        QThread::msleep(50);
    const bool gone = !applicationAlive();
    // No step is on record when the very first look fails, hence the empty text.
    return fail(QStringLiteral("after step %1 (%2): %3%4")
                    .arg(m_stepCount)
                    .arg(m_lastSteps.isEmpty() ? QString()
                                               : stepText(m_lastSteps.last().words, m_lastSteps.last().note))
                    .arg(reply.isEmpty() ? state : reply)
                    .arg(gone ? QStringLiteral(" (the application's process %1 has ended)").arg(m_pid) : QString()));
}

bool Monkey::targets(QList<Target>* found)
{
    QString reply;
    if (!sendControlRequest(m_unit.root(), {QStringLiteral("look")}, &reply, kAnswerLimitMs))
        return fail(QStringLiteral("after step %1 the application does not say what it shows: %2")
                        .arg(m_stepCount)
                        .arg(reply));
    // An entry such as "120,45 btn_menu_Capture" gives x, y and a description. The numbers stay
    // text because they go into the tap as they are; entries of another form are skipped.
    static const QRegularExpression line(QStringLiteral("^(-?\\d+),(-?\\d+) (.+)$"));
    for (const QString& entry : reply.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(entry);
        if (match.hasMatch())
            found->append({match.captured(1), match.captured(2), match.captured(3)});
    }
    return true;
}

Monkey::Step Monkey::randomStep(const Screen& screen, const QList<Target>& offered)
{
    // Draws from 0 up to, but not including, 1.
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    const bool stillPause = screen.state == QLatin1String("eStateCaptureWindowEntry")
        || screen.state == QLatin1String("eStateEditorCaptureWindowEntry");
    // The confirmation box counts only on top of an editor state; elsewhere it gets no extra
    // events.
    const bool saveQuestion = isEditorState(screen.state) && screen.dialog == QLatin1String("ConfirmationBox");
    const bool keyboard = screen.dialog == QLatin1String("keyboardWidget");
    // Events come often where the application is most likely to mishandle
    // them, and on a screen that waits for one, such as the USB screen.
    const double hardwareShare = stillPause || saveQuestion || keyboard ? 0.5 : offered.size() <= 1 ? 0.3 : 0.04;
    constexpr double kWaitShare = 0.06;
    // One draw decides the kind of step. With a hardware share of 0.04, values below 0.04 give an
    // event, those up to 0.10 a wait and the rest a touch; with the keyboard open the bounds are
    // 0.5 and 0.56.
    const double draw = chance(m_random);
    if (draw < hardwareShare) {
        m_eventsInStillPause += stillPause;
        m_eventsAtSaveQuestion += saveQuestion;
        m_eventsWithKeyboard += keyboard;
        return randomHardwareStep();
    }
    // Without a target the step must be a wait, because the choice further down needs a list that
    // is not empty.
    if (draw < hardwareShare + kWaitShare || offered.isEmpty())
        return {{QStringLiteral("wait"), QString::number(std::uniform_int_distribution<int>(50, 1200)(m_random))}, {}};

    QList<Target> back;
    QList<Target> focus;
    // The way back is tested first, so a target lands in at most one of the two lists; `offered`
    // still holds them all.
    for (const Target& target : offered) {
        if (leadsBack(target.description))
            back.append(target);
        else if (isFocus(screen.state, target.description))
            focus.append(target);
    }
    const double pick = chance(m_random);
    // A quarter of the picks go back, the next 0.40 to the focus and the rest to anything on
    // offer. Where a list is empty its share moves on: with no way back, a pick of 0.1 falls to
    // the focus, and without that to all targets.
    const QList<Target>& from = pick < 0.25 && !back.isEmpty() ? back : pick < 0.65 && !focus.isEmpty() ? focus : offered;
    Step step = touch(from.at(std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(m_random)));
    step.note += QStringLiteral(" in ") + screen.state;
    return step;
}

Monkey::Step Monkey::randomHardwareStep()
{
    const auto any = [this](const QStringList& choices) {
        // Each entry is equally likely, so an entry repeated in a list weighs more. The list must
        // not be empty.
        return choices.at(std::uniform_int_distribution<qsizetype>(0, choices.size() - 1)(m_random));
    };
    // Drawn from 0 to 99, so the distances between the bounds are percentages: card 15, USB 15,
    // bus failure 12, cable 15, battery 10, temperature 10 and the signal the remaining 23.
    const int kind = std::uniform_int_distribution<int>(0, 99)(m_random);
    if (kind < 15) {
        // The present state decides which actions are drawn: a removed card is inserted in four of
        // five cases, an unmounted one can only be taken out. An unreadable state is empty and
        // gets the last list.
        const QString card = cardState();
        // Mostly a sound card, so that the card's screens are reached between events.
        const QStringList actions = card == QLatin1String("removed")
            ? QStringList{QStringLiteral("insert"), QStringLiteral("insert"), QStringLiteral("insert"),
                          QStringLiteral("insert"), QStringLiteral("corrupt")}
            : card == QLatin1String("unmounted")
            ? QStringList{QStringLiteral("remove")}
            : QStringList{QStringLiteral("remove"), QStringLiteral("remove"), QStringLiteral("remove"),
                          QStringLiteral("corrupt"), QStringLiteral("full"), QStringLiteral("space"),
                          QStringLiteral("space"), QStringLiteral("space")};
        return {{QStringLiteral("card"), any(actions)}, {}};
    }
    if (kind < 30) {
        // The event flips the present state, so an attach is not drawn twice running. A file that
        // cannot be read counts as detached.
        QFile usbState(m_unit.path(QStringLiteral("/sys/class/extcon/ci_hdrc.0/state")));
        const bool attached = usbState.open(QIODevice::ReadOnly) && usbState.readAll().contains("USB=1");
        return {{QStringLiteral("usb"), attached ? QStringLiteral("detach") : QStringLiteral("attach")}, {}};
    }
    // "off" stands twice, so half of these draws end a bus failure; "3" fails just the next three
    // transactions.
    if (kind < 42)
        return {{QStringLiteral("board"), QStringLiteral("fail"),
                 any({QStringLiteral("on"), QStringLiteral("off"), QStringLiteral("off"), QStringLiteral("3")})},
                {}};
    if (kind < 57)
        return {{QStringLiteral("board"), QStringLiteral("set"), QStringLiteral("cable"),
                 QString::number(std::uniform_int_distribution<int>(0, kLongestCable)(m_random))},
                {}};
    if (kind < 67) {
        // The distribution includes both its ends, hence the size less one.
        const int reading = kBatteryReadings[std::uniform_int_distribution<int>(0, std::size(kBatteryReadings) - 1)(m_random)];
        return {{QStringLiteral("board"), QStringLiteral("set"), QStringLiteral("battery"), QString::number(reading)}, {}};
    }
    if (kind < 77) {
        const int reading
            = kTemperatureReadings[std::uniform_int_distribution<int>(0, std::size(kTemperatureReadings) - 1)(m_random)];
        return {{QStringLiteral("board"), QStringLiteral("set"), QStringLiteral("temp"), QString::number(reading)}, {}};
    }
    return {{QStringLiteral("signal"), any({QStringLiteral("on"), QStringLiteral("off")})}, {}};
}

Monkey::Step Monkey::touch(const Target& target) const
{
    // Only the words are sent; the description travels as the note, for the log and the steps
    // file.
    return {{QStringLiteral("tap"), target.x, target.y}, target.description};
}

bool Monkey::finish(int firstMinute, int lastMinute)
{
    report(QStringLiteral("the events stop"));
    // Undoes what random events may have left behind. These go through perform() like other steps,
    // so a refused one is only reported, while an application that no longer answers ends the run.
    QList<QStringList> neutral = {
        {QStringLiteral("board"), QStringLiteral("fail"), QStringLiteral("off")},
        {QStringLiteral("signal"), QStringLiteral("on")},
        {QStringLiteral("card"), QStringLiteral("idle")},
        {QStringLiteral("card"), QStringLiteral("space")},
        {QStringLiteral("board"), QStringLiteral("set"), QStringLiteral("battery"), QString::number(kNeutralBattery)},
        {QStringLiteral("board"), QStringLiteral("set"), QStringLiteral("temp"), QString::number(kNeutralTemperature)},
        {QStringLiteral("usb"), QStringLiteral("detach")},
    };
    // The card is taken out and put back, so that a sound card is read anew: a
    // damaged or unmounted one is never offered to a USB host.
    if (cardState() != QLatin1String("removed"))
        neutral.append({QStringLiteral("card"), QStringLiteral("remove")});
    for (const QStringList& words : std::as_const(neutral)) {
        if (!perform({words, {}}))
            return false;
    }
    // The application reads an inserted card once it has settled.
    if (!perform({{QStringLiteral("card"), QStringLiteral("insert")}, {}})
        || !waitForState(QStringLiteral("eStateSDCardInserted"), kFinalScreenMs))
        return false;
    // The last event is tried from live view, so the way back has to succeed first.
    if (!backToLiveView())
        return false;
    // Taken in live view, like the figures of run(); nothing is printed when the first minute lies
    // after the last.
    for (int minute = firstMinute; minute <= lastMinute; ++minute)
        reportMinute(minute);

    // Three endings with equal chances: the card removed, USB attached, or no event at all.
    const int last = std::uniform_int_distribution<int>(0, 2)(m_random);
    if (last == 0)
        return perform({{QStringLiteral("card"), QStringLiteral("remove")}, {}})
            && waitForState(QStringLiteral("eStateSDCardRemoved"), kFinalScreenMs);
    if (last == 1)
        return perform({{QStringLiteral("usb"), QStringLiteral("attach")}, {}})
            && waitForState(QStringLiteral("eStateUsbActive"), kFinalScreenMs);
    report(QStringLiteral("no last event: live view stays"));
    return true;
}

// As a user would: the dialog's cancel or the screen's back button, a
// notice's only button, the capture button to end a recording, and patience
// while the application reads a card or ends a pipeline.
bool Monkey::backToLiveView()
{
    const QDeadlineTimer deadline(kBackToLiveViewMs);
    while (!deadline.hasExpired()) {
        Screen screen;
        QList<Target> offered;
        if (!look(&screen) || !targets(&offered))
            return false;
        if (screen.state == QLatin1String("eStateLive") && screen.dialog == QLatin1String("none")) {
            report(QStringLiteral("back in live view"));
            return true;
        }
        // Gives the end of the list when nothing matches. The iterators point into this turn's
        // `offered` and are of no use after it.
        const auto found = [&offered](const auto& wanted) {
            return std::find_if(offered.cbegin(), offered.cend(),
                                [&wanted](const Target& target) { return wanted(target.description); });
        };
        // A card being read is waited for.
        const bool readingCard = screen.state.startsWith(QLatin1String("eStateSDCard")) && screen.dialog == QLatin1String("none");
        // The choices below are tried in order, each only if the one before found nothing: a way
        // back, the single button of a dialog, the capture button while a movie is being saved. If
        // none applies, half a second is waited and the screen read again.
        auto choice = readingCard ? offered.cend() : found([](const QString& description) { return leadsBack(description); });
        // With more than one target and no cancel among them, nothing is pressed at random.
        if (choice == offered.cend() && screen.dialog != QLatin1String("none") && offered.size() == 1)
            choice = offered.cbegin();
        if (choice == offered.cend() && screen.state == QLatin1String("eStateLiveSavingMovie"))
            choice = found([](const QString& description) { return description == QLatin1String("btn_menu_Capture"); });
        // Either way it is a recorded step, so the way back also shows in the log and in a kept
        // steps file.
        const bool ok = choice != offered.cend() ? perform(touch(*choice))
                                                 : perform({{QStringLiteral("wait"), QStringLiteral("500")}, {}});
        if (!ok)
            return false;
    }
    // The time is up. A fresh look supplies the state for the message; if that look fails, its own
    // reason stands instead.
    Screen screen;
    if (!look(&screen))
        return false;
    return fail(QStringLiteral("no way back to live view within %1 ms: the state is %2, the dialog %3")
                    .arg(kBackToLiveViewMs)
                    .arg(screen.state, screen.dialog));
}

bool Monkey::waitForState(const QString& state, int ms)
{
    QString reply;
    // The socket waits 2000 ms longer than the application, 12000 for a wait of 10000, so that the
    // application's own answer about a missed state can arrive.
    if (sendControlRequest(m_unit.root(), {QStringLiteral("wait-state"), state, QString::number(ms)}, &reply,
                           ms + kAnswerLimitMs)) {
        report(QStringLiteral("reached %1").arg(state));
        return true;
    }
    // last() needs a recorded step; the calls in finish() each follow a perform().
    return fail(QStringLiteral("after step %1 (%2): %3")
                    .arg(m_stepCount)
                    .arg(stepText(m_lastSteps.last().words, m_lastSteps.last().note))
                    .arg(reply));
}

// A process that ended may stay a zombie until its parent collects it.
bool Monkey::applicationAlive() const
{
    // Empty when the status file cannot be opened, which is taken to mean that the process is
    // gone.
    const QString status = processStatus();
    if (status.isEmpty())
        return false;
    // Matches a line such as "State: Z (zombie)", X being a dead process. The multiline option is
    // needed because the state is not on the first line.
    static const QRegularExpression ended(QStringLiteral("^State:\\s+[ZX]"), QRegularExpression::MultilineOption);
    return !ended.match(status).hasMatch();
}

QString Monkey::cardState() const
{
    QFile state(m_unit.path(QStringLiteral("/sim/card/state")));
    // An unreadable file gives an empty text, which finish() treats like a card that is still in.
    return state.open(QIODevice::ReadOnly) ? QString::fromLatin1(state.readAll().trimmed()) : QString();
}

QString Monkey::processStatus() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    return status.open(QIODevice::ReadOnly) ? QString::fromLatin1(status.readAll()) : QString();
}

double Monkey::statusMegabytes(const QString& status, const char* field)
{
    // "VmRSS: 51200 kB" gives 50.0; a field that is not in the status gives 0.
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(status);
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0.0;
}

void Monkey::reportMinute(int minute) const
{
    report(QStringLiteral("minute %1: %2 steps, %3").arg(minute).arg(m_stepCount).arg(memoryText()));
}

QString Monkey::memoryText() const
{
    QString heap;
    // A missing answer shows as a question mark and does not fail the run; whether the application
    // still lives is for look() to judge. An answer of 52428800 bytes is printed as 50.0.
    const bool answered = sendControlRequest(m_unit.root(), {QStringLiteral("heap")}, &heap, kAnswerLimitMs);
    // The resident pages of the libraries grow as the steps reach more of their
    // code; the anonymous ones are the memory the process has made.
    const QString status = processStatus();
    return QStringLiteral("RSS %1 MB (%2 MB anonymous), heap %3 MB")
        .arg(statusMegabytes(status, "VmRSS"), 0, 'f', 1)
        .arg(statusMegabytes(status, "RssAnon"), 0, 'f', 1)
        .arg(answered ? QString::number(heap.toDouble() / (1024.0 * 1024.0), 'f', 1) : QStringLiteral("?"));
}

void Monkey::report(const QString& line) const
{
    std::fprintf(m_out, "%s\n", line.toLocal8Bit().constData());
    // Flushed line by line, so that the log is complete up to the last step even when the output
    // is a pipe and the run is broken off.
    std::fflush(m_out);
}

void Monkey::reportCounts() const
{
    // Other verbs in a steps file, such as a key, count as steps only, so the three kinds need not
    // add up to the total.
    report(QStringLiteral("%1 steps: %2 touches, %3 hardware events, %4 waits; back in live view %5 times")
               .arg(m_stepCount)
               .arg(m_touches)
               .arg(m_hardwareEvents)
               .arg(m_waits)
               .arg(m_returnsToLiveView));
}

void Monkey::keepSteps(const QString& stepsFile) const
{
    QFile file(stepsFile);
    // A file that cannot be written is only reported, so the reason the run failed remains the one
    // in m_failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        report(QStringLiteral("cannot keep the steps in %1: %2").arg(stepsFile, file.errorString()));
        return;
    }
    // Both leading lines begin with a hash sign: replay() takes the seed from the first and finds
    // no step in either.
    QByteArray text = m_header.toUtf8() + "# " + m_failure.toUtf8() + '\n';
    for (const Step& step : m_lastSteps)
        text += stepText(step.words, step.note).toUtf8() + '\n';
    file.write(text);
}

}  // namespace sim
