#pragma once

// Hands each record from the server to the areas that registered for its code, decoded to the
// record the command list gives that code. A handler that takes another record does not compile:
//
//   router.on<skMsg>([](const TCBMsg& msg) { ... });
//   router.on<skMsg>(session, &ClientSession::messageReceived);   // a member (or signal) taking the record
//   router.on<skOnlineCheck>([] { ... });                        // a code that travels alone

#include "common/Commands.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

// Fn can take what the server sends with `Code`: its record, or nothing for a code alone.
template <class Fn, uint8_t Code>
concept RecordHandlerFor = (carriesRecord<Direction::ServerToClient, Code> &&
                            std::is_invocable_v<Fn&, const ServerRecord<Code>&>) ||
                           (carriesCodeAlone<Direction::ServerToClient, Code> && std::is_invocable_v<Fn&>);

class Router {
public:
    template <uint8_t Code, class Fn>
    requires RecordHandlerFor<Fn, Code>
    void on(Fn handler) {
        if constexpr (carriesRecord<Direction::ServerToClient, Code>) {
            add(Code, [h = std::move(handler)](const QByteArray& bytes) mutable {
                h(decodeFromServer<Code>(bytes));
            });
        } else {
            add(Code, [h = std::move(handler)](const QByteArray&) mutable { h(); });
        }
    }

    // A member function of `receiver` taking the code's record (a Qt signal works too: calling it emits it).
    template <uint8_t Code, class Obj, class R>
    requires RecordFor<R, Direction::ServerToClient, Code>
    void on(Obj* receiver, void (Obj::*member)(const R&)) {
        on<Code>([receiver, member](const R& record) { (receiver->*member)(record); });
    }

    // Runs the handlers of `code` in registration order on `record` (the bytes that followed the
    // code). False when nobody registered for the code.
    bool route(uint8_t code, const QByteArray& record) const {
        const auto& handlers = m_handlers[code];
        for (const auto& h : handlers)
            h(record);
        return !handlers.empty();
    }

    bool handles(uint8_t code) const { return !m_handlers[code].empty(); }

private:
    using Handler = std::function<void(const QByteArray& record)>;

    void add(uint8_t code, Handler handler) { m_handlers[code].push_back(std::move(handler)); }

    std::array<std::vector<Handler>, 256> m_handlers;
};
