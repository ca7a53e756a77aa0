#pragma once
// The monkey soak: random touches on what the screen offers and random
// hardware events against the application running on a simulated unit. After
// every step the application must answer within two seconds; once the events
// stop it must come back to live view as a user would bring it there, and then
// show the screen a last card or USB event calls for. The last steps of a
// failing run go to a file that --replay repeats.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <random>

namespace sim {

class SimulatedUnit;

class Monkey {
public:
    // Progress goes to `out`: the seed, every step, the application's memory
    // every minute.
    Monkey(SimulatedUnit& unit, std::FILE* out);

    // Random steps drawn from `seed` for `minutes`. False on a failure: the
    // reason is in failure() and the last steps in `stepsFile`.
    bool run(int minutes, quint32 seed, const QString& stepsFile);
    // The steps of a file a failing run wrote, with the same checks.
    bool replay(const QString& stepsFile);
    QString failure() const;

private:
    struct Step {
        QStringList words;  // a control request, a hardware verb or "wait MS"
        QString note;       // what a touch aimed at
    };
    // What the application shows, as the checks after a step read it.
    struct Screen {
        QString state;   // "eStateLive"
        QString dialog;  // the open modal dialog's class, or "none"
    };
    // Something the screen offers a finger, as `look` lists it.
    struct Target {
        QString x;
        QString y;
        QString description;
    };

    bool connectToApplication();
    bool fail(const QString& reason);
    // Performs `step`, records it and checks that the application answers.
    bool perform(const Step& step);
    bool applyHardware(const QStringList& words, QString* error);
    bool look(Screen* screen);
    bool targets(QList<Target>* found);
    Step randomStep(const Screen& screen, const QList<Target>& offered);
    Step randomHardwareStep();
    Step touch(const Target& target) const;
    // Neutral hardware, a card that is read, then live view, where the figures
    // still owed for minutes `firstMinute` to `lastMinute` are reported, then
    // one last card or USB event and its screen.
    bool finish(int firstMinute, int lastMinute);
    bool backToLiveView();
    bool waitForState(const QString& state, int ms);
    bool applicationAlive() const;
    QString cardState() const;
    // The process's /proc status, and a "<field>: N kB" line of it in MB.
    QString processStatus() const;
    static double statusMegabytes(const QString& status, const char* field);
    // The resident memory of the process and the heap it holds, for the reports.
    QString memoryText() const;
    void reportMinute(int minute) const;
    void report(const QString& line) const;
    void reportCounts() const;
    void keepSteps(const QString& stepsFile) const;

    SimulatedUnit& m_unit;
    std::FILE* m_out;
    std::mt19937 m_random;
    long m_pid = 0;
    int m_stepCount = 0;
    QList<Step> m_lastSteps;
    QString m_failure;
    QString m_header;  // the first lines of the steps file
    // How often a hardware event came in the situations that matter most.
    int m_eventsInStillPause = 0;
    int m_eventsAtSaveQuestion = 0;
    int m_eventsWithKeyboard = 0;
    // What the run did, for its last lines.
    int m_touches = 0;
    int m_hardwareEvents = 0;
    int m_waits = 0;
    // Live view with no dialog seen after a step that found the unit elsewhere.
    int m_returnsToLiveView = 0;
    bool m_inLiveView = false;
};

}  // namespace sim
