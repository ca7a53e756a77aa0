// The kernel's identification, for the system information.

#include "params.h"

#include "platform/commandrunner.h"

namespace {

// "Linux " and a ten-character host name come first on the unit, so the kernel
// release starts at position 17.
constexpr int kKernelTextStart = 17;
constexpr int kKernelTextLength = 16;

}  // namespace

void params::GetKernelInformation()
{
    g_GlobalSystemSettings.KernelInfo = kernelInformationIn(
        QString::fromUtf8(platform::runCommand(QStringLiteral("uname"), {QStringLiteral("-a")}).standardOutput));
}

QString params::kernelInformationIn(const QString& report)
{
    return report.mid(kKernelTextStart, kKernelTextLength);
}
