// A client's byte stream as the server reads it: cut into messages by the framer (fed in pieces
// of a size the input chooses), each record decoded by its code's decoder and cleaned the way the
// handler table cleans it. Checks: every frame carries exactly its code's record, cleaning is
// stable (a cleaned record cleaned again is the same bytes), its short strings decode to text,
// and an unknown code ends the stream as the server ends the connection.

#include "common/Commands.h"
#include "common/Framer.h"
#include "common/RecordSanitise.h"
#include "fuzz/FuzzTarget.h"

#include <QByteArray>

namespace {

template <class R> void checkCleaning(const QByteArray& bytes) {
    const R decoded = decodeRecord<R>(bytes);
    const R once = sanitised(decoded);
    const R twice = sanitised(once);
    FUZZ_CHECK(std::memcmp(&once, &twice, sizeof(R)) == 0);
    // Text reached through the record's image: the first short string of every record starts
    // at offset 0 or 4 or 8; decoding arbitrary bytes as GBK must never fail.
    const QString text = gbk::decode(reinterpret_cast<const char*>(&once), int(sizeof(R)));
    (void)text;
}

void handleFrame(const Frame& frame) {
    bool known = false;
    forEachCommand([&]<uint8_t Code>() {
        if (Code != frame.code) return;
        known = true;
        const int expected = recordSize(Direction::ClientToServer, Code);
        FUZZ_CHECK(expected >= 0);
        FUZZ_CHECK(frame.record.size() == expected);
        if constexpr (carriesRecord<Direction::ClientToServer, Code>) {
            using R = ClientRecord<Code>;
            FUZZ_CHECK(int(sizeof(R)) == expected);
            checkCleaning<R>(frame.record);
            const R typed = decodeFromClient<Code>(frame.record);
            FUZZ_CHECK(std::memcmp(&typed, frame.record.constData(), sizeof(R)) == 0);
        }
    });
    FUZZ_CHECK(known);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const size_t piece = size_t(in.byte()) * 8 + 1; // 1 .. 2041 bytes per read
    Framer framer(Direction::ClientToServer);
    size_t fed = 0;
    size_t taken = 0;
    while (in.remaining() > 0) {
        const uint8_t* start = in.here();
        const size_t n = in.take(piece);
        framer.feed(reinterpret_cast<const char*>(start), n);
        fed += n;
        Frame frame;
        for (;;) {
            const Framer::Result r = framer.next(frame);
            if (r == Framer::Result::NeedMore) break;
            if (r == Framer::Result::UnknownCode) {
                FUZZ_CHECK(recordSize(Direction::ClientToServer, frame.code) < 0);
                return 0; // the server closes such a connection
            }
            handleFrame(frame);
            taken += 1 + size_t(frame.record.size());
        }
        FUZZ_CHECK(taken + framer.pending() == fed);
        FUZZ_CHECK(framer.pending() <= size_t(MaxMessageSize));
    }
    return 0;
}
