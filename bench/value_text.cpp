// The value text form against bare number formatting in the same run: a list of 1,000,000 rows
// of 10 mixed cells (reals, longs, texts) is written to and read from a memory archive the way
// grid files are, and the same values are formatted with std::to_chars into one buffer and
// parsed back with std::from_chars as the floor. Prints write/floor and read/floor; each side is
// the fastest of three rounds.
#include "core/values/QRb.h"
#include "core/values/QRbl.h"
#include "platform/fw/archive.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kReals = 4, kLongs = 3, kTexts = 3; // 10 cells a row
constexpr int kRounds = 3;

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Values {
    std::vector<double> reals;
    std::vector<long> longs;
    std::vector<std::string> texts;
};

Values makeValues() {
    static const char* words[] = {"Springfield", "Smith, John", "Order 12", "north-east",
                                  "x",           "Total",       "",         "Miller & Sons"};
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    Values v;
    v.reals.reserve(kRows * kReals);
    v.longs.reserve(kRows * kLongs);
    v.texts.reserve(kRows * kTexts);
    for (int i = 0; i < kRows * kReals; ++i)
        v.reals.push_back(i % 2 ? real(rng) : static_cast<double>(rng() % 100000) / 100.0);
    for (int i = 0; i < kRows * kLongs; ++i)
        v.longs.push_back(static_cast<long>(rng() % 2000000000) - 1000000000);
    for (int i = 0; i < kRows * kTexts; ++i)
        v.texts.push_back(std::string(words[rng() % 8]) + " " + std::to_string(i % 1000));
    return v;
}

QRbl makeList(const Values& v) {
    QRbl list;
    for (int r = 0; r < kRows; ++r) {
        QRb row;
        for (int c = 0; c < kReals; ++c)
            row.append(QRb(v.reals[r * kReals + c]));
        for (int c = 0; c < kLongs; ++c)
            row.append(QRb(static_cast<int>(v.longs[r * kLongs + c])));
        for (int c = 0; c < kTexts; ++c)
            row.append(QRb(v.texts[r * kTexts + c]));
        list.append(&row);
    }
    return list;
}

// The floor: each value's text and a line end in one buffer, row by row in the same order.
std::string floorWrite(const Values& v) {
    std::string out;
    char buf[32];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kReals; ++c) {
            auto end = std::to_chars(buf, buf + sizeof buf, v.reals[r * kReals + c]).ptr;
            out.append(buf, end);
            out += '\n';
        }
        for (int c = 0; c < kLongs; ++c) {
            auto end = std::to_chars(buf, buf + sizeof buf, v.longs[r * kLongs + c]).ptr;
            out.append(buf, end);
            out += '\n';
        }
        for (int c = 0; c < kTexts; ++c) {
            out += v.texts[r * kTexts + c];
            out += '\n';
        }
    }
    return out;
}

Values floorRead(const std::string& text) {
    Values v;
    v.reals.reserve(kRows * kReals);
    v.longs.reserve(kRows * kLongs);
    v.texts.reserve(kRows * kTexts);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        for (int c = 0; c < kReals; ++c) {
            double d = 0;
            p = std::from_chars(p, end, d).ptr + 1;
            v.reals.push_back(d);
        }
        for (int c = 0; c < kLongs; ++c) {
            long n = 0;
            p = std::from_chars(p, end, n).ptr + 1;
            v.longs.push_back(n);
        }
        for (int c = 0; c < kTexts; ++c) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            v.texts.emplace_back(p, nl);
            p = nl + 1;
        }
    }
    return v;
}

} // namespace

int main() {
    const Values values = makeValues();
    QRbl list = makeList(values);
    // Each side is timed in turn kRounds times and the fastest of each compared, so that a busy
    // moment of a shared machine weighs on neither alone.
    double write = 1e9, read = 1e9, floorWriteTime = 1e9, floorReadTime = 1e9;
    bool same = true;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = std::chrono::steady_clock::now();
        CArchive store = CArchive::memoryStore();
        list.Serialize(store);
        store.Close();
        write = std::min(write, seconds(t0));

        // The loading archive takes its copy of the bytes before the clock starts, as the floor
        // reads from a buffer it already has.
        CArchive load = CArchive::memoryLoad(store.memoryData());
        auto t1 = std::chrono::steady_clock::now();
        QRbl back;
        back.Serialize(load);
        read = std::min(read, seconds(t1));

        auto t2 = std::chrono::steady_clock::now();
        const std::string floorText = floorWrite(values);
        floorWriteTime = std::min(floorWriteTime, seconds(t2));

        auto t3 = std::chrono::steady_clock::now();
        const Values floorValues = floorRead(floorText);
        floorReadTime = std::min(floorReadTime, seconds(t3));

        // The figures only count when both sides read back what they wrote.
        same = same && back == list && floorValues.reals == values.reals &&
               floorValues.longs == values.longs && floorValues.texts == values.texts;
    }
    if (!same) {
        std::fprintf(stderr, "a read-back differs from what was written\n");
        return 1;
    }
    std::printf("RATIO value_text_write_vs_to_chars %.3f goal 2.0\n", write / floorWriteTime);
    std::printf("RATIO value_text_read_vs_from_chars %.3f goal 2.0\n", read / floorReadTime);
    return 0;
}
