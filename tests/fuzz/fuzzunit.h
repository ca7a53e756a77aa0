#pragma once
// What every fuzz target shares: one offscreen application per process on a
// simulated unit in a temporary folder, and the files the readers under test
// find there.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// Once per process, from LLVMFuzzerInitialize: the application object with
// the offscreen platform, Qt's messages silenced (a fatal one still aborts)
// and a fresh simulated root as the running profile.
void startApplication();

// The input as the bytes a reader is given.
QByteArray bytes(const uint8_t* data, size_t size);

// Writes `contents` to the device path `devicePath` of the simulated unit,
// making its folders; returns where it lives on the host.
QString writeUnitFile(const QString& devicePath, const QByteArray& contents);

// Ends the run as a crash when `holds` is false: a result a reader promises
// to keep within bounds was out of them.
void require(bool holds, const char* what);

}  // namespace fuzz
