/*
 * Answers single UDP datagrams by their first byte with one of four replies: a version-mismatch
 * login result, a server echo, the update package's size, or one piece of the package at a
 * requested offset. Each package request opens the file afresh, checks that it is a regular file
 * and closes it, so no file state is kept between datagrams. An empty, oversized, unknown or
 * unreadable request gets no answer.
 */
#include "server/core/udp/UdpAnswers.h"

#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/Wire.h"
#include "server/core/platform/Platform.h"

#include <QFile>

#include <cstddef>

namespace udpanswers {

namespace {

// The size of the update package, or nothing when it cannot be opened.
std::optional<qint64> packageSize(const QString& path) {
    // The handle is closed on every path after it opens, and only a regular file gives a size.
    const platform::FileHandle fd = platform::openForReading(QFile::encodeName(path).toStdString());
    if (fd == platform::kNoFile) return std::nullopt;
    platform::FileStatus st;
    const bool ok = platform::fileStatus(fd, &st) && st.regular;
    platform::closeFile(fd);
    if (!ok) return std::nullopt;
    return st.size;
}

std::optional<QByteArray> piece(const QString& path, qint64 offset) {
    const platform::FileHandle fd = platform::openForReading(QFile::encodeName(path).toStdString());
    if (fd == platform::kNoFile) return std::nullopt;
    platform::FileStatus st;
    if (!platform::fileStatus(fd, &st) || !st.regular) {
        platform::closeFile(fd);
        return std::nullopt;
    }
    TCBSendFile out{};
    out.CurentSize = offset;
    out.IsAccepted = '1';
    qint64 n = 0;
    // A negative offset, or one at or past the end of the file, reads nothing and still gets an
    // answer, with Length 0. Only a read error (negative n) gives no answer. A piece holds at most
    // sizeof(out.Buf) bytes.
    if (offset >= 0 && offset < st.size) n = platform::readAt(fd, out.Buf, sizeof(out.Buf), offset);
    platform::closeFile(fd);
    if (n < 0) return std::nullopt;
    out.Length = int32_t(n); // 0 at or past the end of the file
    return encodeMessage(skUpdateFile, out);
}

} // namespace

QByteArray versionAnswer() {
    TCBLoginResult result{};
    result.IsLogin = 0;
    result.Result.assign(QStringLiteral("你的客户端跟服务器版本不一样 下载安装最新版程序！"));
    return encodeMessage(skLoginResult, result);
}

std::optional<QByteArray> answer(const char* data, std::size_t size, const QString& updateFile) {
    // The size check also guarantees that data[0] can be read.
    if (size == 0 || size > kMaxDatagram) return std::nullopt;
    const uint8_t code = uint8_t(data[0]);
    if (code == skStateChanged) return versionAnswer();
    if (code == skServer) return encodeMessage(skServer);
    if (code == skBuildFile) {
        const auto fileSize = packageSize(updateFile);
        if (!fileSize) return std::nullopt;
        TCBUpdateFile out{};
        out.FileSize = *fileSize;
        return encodeMessage(skBuildFile, out);
    }
    if (code == skUpdateFile) {
        // The offset is the request's CurentSize; a datagram too short to hold it is not a request.
        constexpr std::size_t kNeeded = 1 + offsetof(TCBUpdateFile, CurentSize) + sizeof(int64_t);
        if (size < kNeeded) return std::nullopt;
        const auto request = decodeRecord<TCBUpdateFile>(data + 1, size - 1);
        return piece(updateFile, request.CurentSize);
    }
    return std::nullopt;
}

} // namespace udpanswers
