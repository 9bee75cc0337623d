// The numbers' costs: one number read anew (E.164, place, kind; the cache is off) and a
// 10,000-card vCard file loaded into the contacts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "numbers/contact_book.h"
#include "numbers/number_reader.h"
#include "util/files.h"

namespace {

using namespace linovex;

void ReadOneNumber(benchmark::State& state) {
    NumberReader reader({.country = "DE", .areaCode = "030", .language = "de", .cacheSize = 0});
    const char* numbers[] = {"0301234567", "0049891234567", "015112345678", "1234567"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(reader.read(numbers[i++ % 4]));
}
BENCHMARK(ReadOneNumber);

void LoadTenThousandCards(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Kontakt " + std::to_string(i) + "\r\nN:" + std::to_string(i) +
                ";Kontakt;;;\r\nTEL;TYPE=work,voice:+49 30 " + std::to_string(1000000 + i) + "\r\nEND:VCARD\r\n";
    }
    const std::string path = "/tmp/linovex-bench-" + std::to_string(::getpid()) + ".vcf";
    replaceFileAtomically(path, text);
    NumberReader reader({.country = "DE", .areaCode = "030", .language = "de"});
    for (auto _ : state) {
        ContactBook book(reader);
        book.setFiles({path});
        benchmark::DoNotOptimize(book.load());
        if (book.size() != 10000) state.SkipWithError("not every card read");
    }
    std::remove(path.c_str());
}
BENCHMARK(LoadTenThousandCards)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
