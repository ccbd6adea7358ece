// The first frame of the language step and what its logo costs. The screen is built and
// painted cold (no logo image made yet), as at the first start; the logo image itself is made
// on a worker, measured apart, from the small source and, for comparison, from the 1024 px one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include "screens/start_screens.h"
#include "widgets/brand_logo.h"

using namespace velorin;

namespace {

void BM_LanguageStepFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        BrandLogo::clearCache();
        QImage frame(480, 800, QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        LanguageStartScreen screen([](UiLanguage) {});
        screen.resize(480, 800);
        screen.render(&frame);
        benchmark::DoNotOptimize(frame.bits());
    }
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_LanguageStepFirstPaint)->Unit(benchmark::kMillisecond);

// The worker's job for the language step's 120 px logo.
void BM_LogoImage120(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(BrandLogo::renderImage(120));
}
BENCHMARK(BM_LogoImage120)->Unit(benchmark::kMillisecond);

// What the first frame paid before: the 1024 px source decoded and smooth-scaled to 120 px.
void BM_LogoFrom1024Source(benchmark::State& state) {
    for (auto _ : state) {
        const QImage source(QStringLiteral(":/assets/brand/icon_1024.png"));
        benchmark::DoNotOptimize(source.scaled(120, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}
BENCHMARK(BM_LogoFrom1024Source)->Unit(benchmark::kMillisecond);

}  // namespace
