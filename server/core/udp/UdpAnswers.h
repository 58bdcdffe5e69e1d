#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>

// What the server answers to one datagram on its UDP port: the discovery probe, the
// version answer for clients that speak an older protocol, and the update package
// ("update.exe") in pieces. Datagrams of any other kind get no answer.
namespace udpanswers {

inline constexpr std::size_t kMaxDatagram = 2048; // longer datagrams are not processed

std::optional<QByteArray> answer(const char* data, std::size_t size, const QString& updateFile);

// skLoginResult + a refused login result carrying the version-mismatch text.
QByteArray versionAnswer();

} // namespace udpanswers
