// One datagram to the server's UDP port, as the responder answers it, with an update package of
// 3,000 bytes beside it. Checks: only the four request kinds get an answer, every answer fits the
// receive buffer of 2,048 bytes, a piece of the package carries exactly the package's bytes at
// the asked offset and never more than its buffer.

#include "common/CommandTable.h"
#include "common/QueryRecords.h"
#include "common/Wire.h"
#include "fuzz/FuzzTarget.h"
#include "server/core/udp/UdpAnswers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Package {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
    Package() {
        path = dir.filePath(QStringLiteral("update.exe"));
        for (int i = 0; i < 3000; ++i)
            bytes.append(char(i * 7 + 3));
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Package package;
    const char* bytes = reinterpret_cast<const char*>(data);
    const auto answer = udpanswers::answer(bytes, size, package.path);
    if (size == 0 || size > udpanswers::kMaxDatagram) {
        FUZZ_CHECK(!answer);
        return 0;
    }
    const uint8_t code = data[0];
    if (!answer) {
        FUZZ_CHECK(code != skServer && code != skStateChanged && code != skBuildFile);
        return 0;
    }
    FUZZ_CHECK(answer->size() > 0 && answer->size() <= DatagramBufferSize);
    const uint8_t answered = uint8_t(answer->at(0));
    if (code == skServer) FUZZ_CHECK(answer->size() == 1 && answered == skServer);
    if (code == skStateChanged) FUZZ_CHECK(answered == skLoginResult);
    if (code == skBuildFile) {
        const auto r = decodeRecord<TCBUpdateFile>(answer->constData() + 1, size_t(answer->size() - 1));
        FUZZ_CHECK(r.FileSize == package.bytes.size());
    }
    if (code == skUpdateFile) {
        FUZZ_CHECK(answered == skUpdateFile);
        const auto asked = decodeRecord<TCBUpdateFile>(bytes + 1, size - 1);
        const auto piece = decodeRecord<TCBSendFile>(answer->constData() + 1, size_t(answer->size() - 1));
        FUZZ_CHECK(piece.CurentSize == asked.CurentSize);
        FUZZ_CHECK(piece.Length >= 0 && size_t(piece.Length) <= sizeof(piece.Buf));
        if (piece.Length > 0) {
            FUZZ_CHECK(asked.CurentSize >= 0 && asked.CurentSize + piece.Length <= package.bytes.size());
            FUZZ_CHECK(std::memcmp(piece.Buf, package.bytes.constData() + asked.CurentSize,
                                   size_t(piece.Length)) == 0);
        }
    }
    return 0;
}
