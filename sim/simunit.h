#pragma once
// A simulated unit: a folder that mirrors the unit's file system, with stand-ins
// for the commands the system runs and files in place of its hardware. `init`
// lays it out; the other operations change the simulated hardware as a person
// handling the unit would (the card, the USB cable, the encoder board, the
// camera and its video signal). Nothing outside the root is ever touched.

#include <QString>

namespace sim {

class SimulatedUnit {
public:
    explicit SimulatedUnit(const QString& root);

    QString root() const;
    // Where the unit's absolute path `devicePath` lives in this unit.
    QString path(const QString& devicePath) const;

    // Creates what is missing and rewrites the stand-ins and mode scripts;
    // state that exists (card, register file, settings, logs, addresses) is kept.
    bool init(QString* error = nullptr);

    // The private half of the stand-in key pair made at the first init: the
    // running application of this unit trusts packages signed with it.
    QString signingKeyFile() const;

    // The loopback addresses wlan0 has on this unit in access-point and in
    // client mode, drawn from the root at the first init so that units side
    // by side stream on addresses of their own. Empty before init.
    QString hotspotAddress() const;
    QString clientAddress() const;

    // insert | remove | corrupt (an insertion whose file system is damaged)
    // | full (5 MiB left) | space (free space from the card's size again)
    // | busy (something holds the file system: umount refuses) | idle
    // | refuse (the card takes no more data: every write of the running
    // application fails, as on a card gone read-only or out of room while df
    // still shows space) | accept (writes work again).
    bool card(const QString& action, QString* error = nullptr);
    // attach | detach: a USB host on the unit's connector.
    bool usb(const QString& action, QString* error = nullptr);

    // Encoder-board registers by name. cable, raw, battery and temp are 16 bits
    // (negative values as two's complement), fw, lock, reel60 and supply one
    // byte; `board` also reads algorithm, which the application writes. A
    // 16-bit register reads back signed, a byte unsigned.
    bool setBoard(const QString& name, int value, QString* error = nullptr);
    bool board(const QString& name, int* value, QString* error = nullptr) const;
    // on: every bus transaction fails; N: the next N fail; off: none fails.
    bool boardFail(const QString& spec, QString* error = nullptr);

    // on | off: whether the video decoder sees (locks to) a camera signal.
    bool signal(const QString& action, QString* error = nullptr);
    // unplug | plug: the capture device the camera source opens is missing, or
    // the source is the test picture again (a configured device is forgotten).
    // still | moving: the test picture stands still (a camera held still in the
    // pipe) or moves again.
    // The camera source looks when the camera is next started.
    bool camera(const QString& action, QString* error = nullptr);

private:
    bool moveCardContents(const QString& from, const QString& to, QString* error) const;
    bool insertCard(QString* error);
    bool removeCard(QString* error);
    bool appendKernelMessages(const QStringList& texts, QString* error) const;
    bool refuseApplicationWrites(bool refuse, QString* error) const;

    QString m_root;
};

}  // namespace sim
