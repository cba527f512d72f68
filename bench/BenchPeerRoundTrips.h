// The peers of the record benchmarks: one protobuf message, or one msgpack-cxx tuple, written and
// read back per iteration.
#pragma once

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <string>

template <class Message>
void ProtobufRoundTrip(benchmark::State& state, const Message& message)
{
    std::string bytes;
    for (auto _ : state) {
        bytes.clear();
        message.SerializeToString(&bytes);
        Message back;
        back.ParseFromString(bytes);
        benchmark::DoNotOptimize(back);
    }
}

template <class Tuple>
void MsgpackRoundTrip(benchmark::State& state, const Tuple& value)
{
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        msgpack::pack(buffer, value);
        msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
        Tuple back = handle.get().as<Tuple>();
        benchmark::DoNotOptimize(back);
    }
}
