// Every screen build and every notice asks for the current catalogue and reads a few texts.
#include "i18n/AppLocalizations.h"
#include "i18n/UiStrings.h"

#include <benchmark/benchmark.h>

using namespace vornak;

namespace {

void useLanguage(LanguageCode code) {
    setLanguageProvider([code] { return std::optional<LanguageCode>(code); });
}

void BM_CurrentStrings(benchmark::State& state) {
    useLanguage(LanguageCode::ru);
    for (auto _ : state) benchmark::DoNotOptimize(currentStrings());
}
BENCHMARK(BM_CurrentStrings);

void BM_PlainText(benchmark::State& state) {
    useLanguage(LanguageCode::ru);
    for (auto _ : state) benchmark::DoNotOptimize(currentStrings()->notLoadingQuestion());
}
BENCHMARK(BM_PlainText);

void BM_TextWithPluralForms(benchmark::State& state) {
    useLanguage(LanguageCode::ru);
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(currentStrings()->searchTriedCountries(++n % 30));
}
BENCHMARK(BM_TextWithPluralForms);

void BM_PlanStatusLine(benchmark::State& state) {
    useLanguage(LanguageCode::en);
    for (auto _ : state)
        benchmark::DoNotOptimize(currentStrings()->planStatusLine(QStringLiteral("PRO"), std::nullopt, true, 12));
}
BENCHMARK(BM_PlanStatusLine);

void BM_TrayText(benchmark::State& state) {
    useLanguage(LanguageCode::ru);
    for (auto _ : state) benchmark::DoNotOptimize(appLocalizationsNoContext().showApp(appDisplayName()));
}
BENCHMARK(BM_TrayText);

}  // namespace

BENCHMARK_MAIN();
