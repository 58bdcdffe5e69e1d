#pragma once

// The command list with its record types: which record follows which code in which direction,
// and encoding and decoding that the compiler checks against it. A record given to the wrong
// code does not compile.
//
//   QByteArray m = encodeToClient<skMsg>(msg);          // msg must be a TCBMsg
//   TCBLogin l = decodeFromClient<skLogin>(frame.record);
//   QByteArray echo = encodeToClient<skOnlineCheck>();  // a code that travels alone

#include "common/CommandTable.h"
#include "common/ExtensionRecords.h"
#include "common/QueryRecords.h"
#include "common/SessionRecords.h"
#include "common/Wire.h"
#include "common/WorkRecords.h"

#include <QByteArray>

#include <concepts>
#include <cstdint>
#include <type_traits>

// Markers of the command list: the code travels alone / does not travel that way.
struct CodeAlone {};
struct Never {};

// The record of `Code` in `D`; Never for unassigned codes.
template <Direction D, uint8_t Code> struct CommandRecord { using type = Never; };

#define VELMORA_COMMAND_RECORD(name, code, toServer, toClient)                                               \
    template <> struct CommandRecord<Direction::ClientToServer, code> { using type = toServer; };            \
    template <> struct CommandRecord<Direction::ServerToClient, code> { using type = toClient; };
VELMORA_COMMANDS(VELMORA_COMMAND_RECORD)
#undef VELMORA_COMMAND_RECORD

template <Direction D, uint8_t Code> using RecordOf = typename CommandRecord<D, Code>::type;
// What the client sends with `Code`.
template <uint8_t Code> using ClientRecord = RecordOf<Direction::ClientToServer, Code>;
// What the server sends with `Code`.
template <uint8_t Code> using ServerRecord = RecordOf<Direction::ServerToClient, Code>;

// Bytes after the code: sizeof the record, 0 for a code alone, NotCarried for Never.
template <class R> inline constexpr int recordBytes = int(sizeof(R));
template <> inline constexpr int recordBytes<CodeAlone> = 0;
template <> inline constexpr int recordBytes<Never> = NotCarried;

// The code travels in direction D with a record / alone.
template <Direction D, uint8_t Code>
inline constexpr bool carriesRecord =
    !std::is_same_v<RecordOf<D, Code>, Never> && !std::is_same_v<RecordOf<D, Code>, CodeAlone>;
template <Direction D, uint8_t Code>
inline constexpr bool carriesCodeAlone = std::is_same_v<RecordOf<D, Code>, CodeAlone>;

// R is exactly the record `Code` carries in D.
template <class R, Direction D, uint8_t Code>
concept RecordFor = carriesRecord<D, Code> && std::same_as<std::remove_cvref_t<R>, RecordOf<D, Code>>;

// ----- encoding: the only way records become bytes -----

// The record image alone (what follows the code byte).
template <Direction D, uint8_t Code, class R>
requires RecordFor<R, D, Code> QByteArray encodeRecordAs(const R& record) {
    return encodeRecord(record);
}

// Code byte and record.
template <Direction D, uint8_t Code, class R>
requires RecordFor<R, D, Code> QByteArray encodeMessageAs(const R& record) {
    return encodeMessage(Code, record);
}

template <Direction D, uint8_t Code>
requires carriesCodeAlone<D, Code> QByteArray encodeMessageAs() {
    return encodeMessage(Code);
}

template <uint8_t Code, class R>
requires RecordFor<R, Direction::ServerToClient, Code> QByteArray encodeToClient(const R& record) {
    return encodeMessage(Code, record);
}
template <uint8_t Code>
requires carriesCodeAlone<Direction::ServerToClient, Code> QByteArray encodeToClient() {
    return encodeMessage(Code);
}

template <uint8_t Code, class R>
requires RecordFor<R, Direction::ClientToServer, Code> QByteArray encodeToServer(const R& record) {
    return encodeMessage(Code, record);
}
template <uint8_t Code>
requires carriesCodeAlone<Direction::ClientToServer, Code> QByteArray encodeToServer() {
    return encodeMessage(Code);
}

// ----- decoding -----

// The record that followed `Code` (zero-filled when fewer bytes were given).
template <Direction D, uint8_t Code>
requires carriesRecord<D, Code> RecordOf<D, Code> decodeRecordAs(const QByteArray& bytes) {
    return decodeRecord<RecordOf<D, Code>>(bytes);
}

// What a client sent with `Code`.
template <uint8_t Code>
requires carriesRecord<Direction::ClientToServer, Code> ClientRecord<Code>
decodeFromClient(const QByteArray& bytes) {
    return decodeRecord<ClientRecord<Code>>(bytes);
}

// What the server sent with `Code`.
template <uint8_t Code>
requires carriesRecord<Direction::ServerToClient, Code> ServerRecord<Code>
decodeFromServer(const QByteArray& bytes) {
    return decodeRecord<ServerRecord<Code>>(bytes);
}

// Calls fn.template operator()<Code>() for every code of the list, in list order.
template <class Fn> constexpr void forEachCommand(Fn&& fn) {
#define VELMORA_COMMAND_VISIT(name, code, toServer, toClient) fn.template operator()<uint8_t(code)>();
    VELMORA_COMMANDS(VELMORA_COMMAND_VISIT)
#undef VELMORA_COMMAND_VISIT
}
