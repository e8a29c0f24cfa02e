// The "Web Filtering" page over a blocked list of 5,000,000 entries, against the same page over
// 1,000 entries, measured in the same run (Qt's offscreen platform):
//   open:        make the page, show it and paint it once
//   scroll:      move the list down by one page and paint it
//   add+remove:  type an entry and "Add" it, then "Remove" an entry from the middle of the list
//                (answered Yes), with the views and the filter following each edit
// Goals: the page opens in under 100 ms at 5M; scrolling a page at 5M costs at most 2x what it costs
// at 1k; one add and one remove at 5M take under 100 ms together (no rebuild of the list's index,
// which takes seconds at this size: the build time is printed for comparison). The first edit after
// the list was made is timed apart: it grows the list's containers once. The figures and
// verdicts are printed at the end of the run.

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench_main.h"
#include "core/qt/dialogs.h"
#include "websites/blocked_list.h"
#include "websites/qt/web_filtering_page.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLarge = 5'000'000;
constexpr int kSmall = 1'000;

double build_ms = 0;       // assigning the 5M list, index included, once
double first_edit_ms = 0;  // the first add and remove on the 5M list after it was made

// Confirms every question with Yes.
class YesDialogs final : public tn::IDialogs {
public:
    void information(QWidget*, const QString&) override {}
    bool confirm(QWidget*, const QString&) override { return true; }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
};

// Domain-like entries of 16 to 22 bytes, distinct, like a real list's.
tn::TextList makeEntries(int count) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 24);
    for (int i = 0; i < count; ++i) {
        text += "site";
        text += std::to_string(static_cast<unsigned>(i) * 2654435761u % 1000000007u);
        text += ".example\r\n";
    }
    return tn::TextList::fromText(std::move(text));
}

struct Lists {
    tn::BlockedList blocked;
    tn::TextList unblocked;
};

Lists& lists(int count) {
    static std::map<int, std::unique_ptr<Lists>> made;
    auto& slot = made[count];
    if (!slot) {
        slot = std::make_unique<Lists>();
        tn::TextList entries = makeEntries(count);
        const auto start = Clock::now();
        slot->blocked.assign(std::move(entries));
        if (count == kLarge)
            build_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return *slot;
}

YesDialogs dialogs;

std::unique_ptr<tn::WebFilteringPage> openPage(Lists& l) {
    auto page =
        std::make_unique<tn::WebFilteringPage>(tn::WebFilteringPage::Lists{l.blocked, l.unblocked}, dialogs);
    page->resize(800, 600);
    page->show();
    QApplication::processEvents();
    page->repaint();
    return page;
}

QAbstractItemView* listOf(tn::WebFilteringPage& page) {
    return page.findChild<QAbstractItemView*>(QStringLiteral("BlockedSiteListBox"));
}

void BM_OpenPage(benchmark::State& state) {
    Lists& l = lists(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto page = openPage(l);
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        page.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_ScrollPage(benchmark::State& state) {
    Lists& l = lists(static_cast<int>(state.range(0)));
    auto page = openPage(l);
    QAbstractItemView* list = listOf(*page);
    QScrollBar* bar = list->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        list->viewport()->repaint();
    }
}

void BM_AddRemove(benchmark::State& state) {
    Lists& l = lists(static_cast<int>(state.range(0)));
    auto page = openPage(l);
    QAbstractItemView* list = listOf(*page);
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("BlockedEdit"));
    int n = 0;
    const auto addRemove = [&] {
        edit->setText(QStringLiteral("added%1.example").arg(n++));
        page->SpTBXButton1Click();
        list->setCurrentIndex(list->model()->index(list->model()->rowCount() / 2, 0));
        page->SpTBXButton2Click();
        QApplication::processEvents();
    };
    // The first edit after the list was made grows its containers (their capacity doubles, once);
    // it is timed apart from the steady cost.
    const auto start = Clock::now();
    addRemove();
    // The benchmark is entered more than once; only the very first entry finds the list unedited.
    if (state.range(0) == kLarge && first_edit_ms == 0)
        first_edit_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    for (auto _ : state)
        addRemove();
    if (l.blocked.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("size changed");
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_OpenPage)->Apply(sizes);
BENCHMARK(BM_ScrollPage)->Apply(sizes);
BENCHMARK(BM_AddRemove)->Apply(sizes);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                times_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printSummary() const {
        std::printf("\n%-12s %12s %12s %8s %-22s %6s\n", "operation", "5M ms", "1k ms", "ratio", "goal", "");
        line("open", "BM_OpenPage", 100.0, 0);
        line("scroll page", "BM_ScrollPage", 0, 2.0);
        line("add+remove", "BM_AddRemove", 100.0, 0);
        std::printf(
            "(the first add+remove after the 5M list was made, which grows its containers once: %.0f ms)\n",
            first_edit_ms);
        std::printf("(for comparison: building the 5M list and its index once took %.0f ms)\n", build_ms);
    }

private:
    void line(const char* what, const std::string& name, double max_ms, double max_ratio) const {
        const auto large = times_.find(name + "/" + std::to_string(kLarge));
        const auto small = times_.find(name + "/" + std::to_string(kSmall));
        if (large == times_.end() || small == times_.end()) return;
        const double ratio = large->second / small->second;
        const bool met = max_ms > 0 ? large->second < max_ms : ratio <= max_ratio;
        char goal[32];
        if (max_ms > 0)
            std::snprintf(goal, sizeof goal, "under %.0f ms at 5M", max_ms);
        else
            std::snprintf(goal, sizeof goal, "at most %.0fx 1k", max_ratio);
        std::printf("%-12s %12.2f %12.2f %7.2fx %-22s %6s\n", what, large->second, small->second, ratio, goal,
                    met ? "met" : "MISSED");
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RatioReporter reporter;
    return tn::bench::runBenchmarks(argc, argv, "tn-web-filtering-bench", reporter,
                                    [&] { reporter.printSummary(); });
}
