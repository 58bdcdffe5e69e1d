// The comparison side of velmora-load: the mosquitto broker, started on a free loopback port
// with a configuration written here, driven by the same Asio thread through the MQTT client.
#pragma once

#include "bench/load/Figures.h"
#include "bench/load/LoadKit.h"

namespace load {

// The broker program: VELMORA_MOSQUITTO, else mosquitto from the usual places; empty when none.
QString mosquittoProgram();

// Runs the comparison with the same plan as the session server's run:
//  - idle: plan.sessions clients connected (clean session off), each subscribed to the shared
//    topic "presence" (QoS 0) and to its own topic "u/<n>" (QoS 1), sending a keep-alive ping
//    once per heartbeat period, spread evenly;
//  - fan-out: one QoS 0 publish to "presence" until the last client has it, plan.fanouts rounds;
//  - one-to-one: QoS 1 publishes over plan.pairs pairs at plan.rate per second, publisher to
//    subscriber;
//  - throughput: the pairs publishing QoS 1 each as soon as its previous one was delivered.
// What arrives is checked into `checks` (clients refused, messages lost or duplicated).
Figures runMosquitto(Bench& b, const RunPlan& plan, Checks& checks);

} // namespace load
