#include "server/core/ftp/FtpOwners.h"

#include <vector>

std::optional<quint64> FtpOwners::ownerOf(const QString& relative) const {
    std::lock_guard lock(m_mutex);
    auto it = m_owner.find(relative);
    if (it == m_owner.end()) return std::nullopt;
    return it->second;
}

bool FtpOwners::isOwner(const QString& relative, quint64 session) const {
    const auto owner = ownerOf(relative);
    return owner && *owner == session;
}

void FtpOwners::set(const QString& relative, quint64 session) {
    std::lock_guard lock(m_mutex);
    m_owner[relative] = session;
}

void FtpOwners::erase(const QString& relative) {
    std::lock_guard lock(m_mutex);
    m_owner.erase(relative);
}

void FtpOwners::move(const QString& from, const QString& to) {
    std::lock_guard lock(m_mutex);
    std::vector<std::pair<QString, quint64>> moved;
    const QString below = from + u'/';
    for (auto it = m_owner.begin(); it != m_owner.end();) {
        if (it->first == from || it->first.startsWith(below)) {
            moved.emplace_back(to + it->first.mid(from.size()), it->second);
            it = m_owner.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, session] : moved)
        m_owner[key] = session;
}
