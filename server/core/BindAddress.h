#pragma once

#include <QString>
#include <asio/ip/address.hpp>
#include <optional>

// The address a listener binds to: every IPv4 address when none is named.
inline std::optional<asio::ip::address> bindAddress(const QString& address, QString* error) {
    if (address.isEmpty()) return asio::ip::address(asio::ip::address_v4::any());
    std::error_code ec;
    const auto parsed = asio::ip::make_address(address.toStdString(), ec);
    if (ec) {
        if (error) *error = QStringLiteral("invalid address %1").arg(address);
        return std::nullopt;
    }
    return parsed;
}
