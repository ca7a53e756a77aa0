#pragma once
// The two profiles of the one binary. On the unit every path is used as written,
// commands come from PATH and the encoder board is reached through i2c-dev. In the
// simulation profile a folder mirrors the unit's file system: device paths are
// mapped into it, commands resolve only to its stand-ins and the board is a
// register file. Only platform/ looks at which profile runs.

#include <QString>
#include <QStringList>

namespace platform {

enum class SmbusBackend { Kernel, RegisterFile };

// Chooses the profile once at start-up: "--sim-root <dir>" among the arguments or
// the environment variable KOLVA_SIM_ROOT selects the simulation profile.
void selectProfile(const QStringList& arguments);

// Simulation profile rooted at `root` (tests and the simulator tool use this).
void useSimulationRoot(const QString& root);

// The unit profile: identity paths, PATH commands, the kernel's SMBus.
void useUnitProfile();

// Root of the simulated unit; empty on the unit.
QString simulationRoot();

// Maps an absolute device path ("/dev/i2c-4", "/media/mmcblk1p1/DCIM", ...) to
// where it lives in the running profile.
QString devicePath(const QString& path);

// Public keys (hexadecimal) an upgrade package may be signed with besides the
// built-in ones: in simulation the stand-in key of the simulated unit
// (<root>/sim/upgrade/signing.pub), on the unit none.
QStringList standInUpgradeKeys();

// On the unit the application is its own window server on the framebuffer
// (linuxfb) unless QT_QPA_PLATFORM says otherwise; a simulated unit shows it
// on the host's display. Call before the application object exists.
void selectDisplayPlatform();

// True on the unit, whose 800 x 600 screen the application fills; a simulated
// unit shows it as a window of the unit's screen size on the host.
bool applicationOwnsTheScreen();

// In simulation the running application announces its process id in
// <root>/run/kolva4.pid, so the simulated power switch can end it and a
// simulated card can refuse its writes (a file-size limit on the process,
// whose writes beyond it then fail instead of raising SIGXFSZ).
void announceRunningApplication();
void withdrawRunningApplication();

// The SMBus back end follows the profile; a test may run the kernel back end
// against files of a simulated root to see how a plain file behaves as a node.
SmbusBackend smbusBackend();
void setSmbusBackend(SmbusBackend backend);

}  // namespace platform
