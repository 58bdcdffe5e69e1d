/*
 * Expands the command list into a constexpr table of codes, names and record sizes. Compile-time
 * checks ensure the codes ascend and that the largest record plus its code byte equals
 * MaxMessageSize. A 256-slot index maps each code to its entry, so lookups by code are direct,
 * while lookup by name scans the table.
 */
#include "common/CommandTable.h"

#include "common/Commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

constexpr CommandInfo Table[] = {
#define VELMORA_COMMAND_INFO(name, code, toServer, toClient)                                                 \
    {name, #name, recordBytes<toServer>, recordBytes<toClient>},
    VELMORA_COMMANDS(VELMORA_COMMAND_INFO)
#undef VELMORA_COMMAND_INFO
};

constexpr bool ascending() {
    for (size_t i = 1; i < std::size(Table); ++i)
        if (Table[i - 1].code >= Table[i].code) return false;
    return true;
}
static_assert(ascending(), "the command list is in ascending code order");

constexpr int maxRecord() {
    int m = 0;
    for (const auto& c : Table)
        m = std::max({m, c.clientToServer, c.serverToClient});
    return m;
}
static_assert(1 + maxRecord() == MaxMessageSize, "largest message");
static_assert(MaxMessageSize <= MessageBufferSize);

struct Index {
    std::array<const CommandInfo*, 256> byCode{};
    constexpr Index() {
        // Codes are uint8_t, so every code fits one of the 256 slots; slots of unassigned codes
        // stay null.
        for (const auto& c : Table)
            byCode[c.code] = &c;
    }
};
constexpr Index Lookup;

} // namespace

int recordSize(Direction direction, uint8_t code) {
    const CommandInfo* c = Lookup.byCode[code];
    if (!c) return NotCarried;
    return direction == Direction::ClientToServer ? c->clientToServer : c->serverToClient;
}

const char* commandName(uint8_t code) {
    const CommandInfo* c = Lookup.byCode[code];
    return c ? c->name : nullptr;
}

bool isAssigned(uint8_t code) {
    return Lookup.byCode[code] != nullptr;
}

int commandCode(const char* name) {
    // A null name returns -1 instead of reaching strcmp.
    if (!name) return -1;
    for (const auto& c : Table)
        if (std::strcmp(c.name, name) == 0) return c.code;
    return -1;
}

std::span<const CommandInfo> commandTable() {
    return Table;
}
