// The real-time registrar of the voice tests: one thread that runs the registered services for a
// bounded number of passes (counted as they begin), waiting at most what each pass asks (capped at
// 5 ms).
#pragma once

#include "Voice/VoiceFaces.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class VoiceRealtimeThread final : public PixVoiceRealtimeRegistrar
{
public:
    void registerVoiceService(PixVoiceRealtimeService* service) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        services_.push_back(service);
    }
    void unregisterVoiceService(PixVoiceRealtimeService* service) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::erase(services_, service);
    }
    // Runs passes on the thread until stop or the bound.
    void start(int maxPasses)
    {
        thread_ = std::thread([this, maxPasses] {
            for (int k = 0; k < maxPasses && !stop_.load(); ++k) {
                double wait = 0.005;
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    // Counted as it begins: whoever saw its service run sees the pass counted.
                    passes_.fetch_add(1);
                    for (PixVoiceRealtimeService* s : services_)
                        wait = std::min(wait, s->serviceVoice());
                }
                std::this_thread::sleep_for(std::chrono::duration<double>(std::max(wait, 0.0005)));
            }
        });
    }
    void stop()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }
    int passes() const { return passes_.load(); }
    ~VoiceRealtimeThread() { stop(); }

private:
    std::mutex mutex_;
    std::vector<PixVoiceRealtimeService*> services_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> passes_{0};
};
