// SPDX-License-Identifier: MIT

// The sweep as a picture, in the house style of the loop's plot: the
// round-trip latency against the buffer size (the library's figure solid,
// the loop's measured one dashed, so that hidden buffering shows as the
// gap between them), and under it the glitches, a series per rate. Steps
// that did not run clean are ringed in red.

#include "cli/SweepReport.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text/Number.h"

namespace tandemo {

namespace {

// Writes one SVG document holding two graphs, one above the other, that share the scale across.
// WriteSweepPlotSvg scans every step for the largest latency and glitch count first, since both
// vertical scales must be fixed before a point can be placed. It then writes the verdict and the
// axes, and for each rate lets SeriesOf pick the steps and Trace draw them, once per line. The
// scales travel as TAcross and TGraph values, and the markup goes straight to the stream, so what
// is written later lies on top.
constexpr double Width = 900.0;
constexpr double Left = 70.0;
// The right margin holds the names of the series; 900 - 70 - 150 leaves 680 units across for the
// graphs.
constexpr double Right = 150.0;
constexpr double GraphHeight = 180.0;
constexpr double Top = 40.0;
constexpr double Gap = 50.0;
const char* const Colours[] = {"#1f5fbf", "#d9822b", "#2e8b57", "#8e44ad", "#7f8c8d", "#b03a2e"};

std::string F(double Value)
{
    return Fixed(Value, 2);
}

// Buffer sizes lie across on a scale of powers of two.
struct TAcross {
    // Base-two logarithms of the smallest and the largest size, not the sizes themselves: 64 to
    // 1024 frames gives 6 and 10.
    double Low, High;
    double operator()(double Frames) const
    {
        // With a single size High equals Low: the span of 1 avoids a division by zero, and the
        // half puts the point mid-graph, at 70 + 340 = 410.
        const double Span = High > Low ? High - Low : 1.0;
        const double Middle = High > Low ? 0.0 : 0.5;
        // On a scale from 64 to 1024, 256 frames lies at (8 - 6) / 4 = 0.5 of the 680 units, so at
        // 410. Frames must be above zero for the logarithm to be finite.
        return Left + (std::log2(Frames) - Low) / Span * (Width - Left - Right) +
               Middle * (Width - Left - Right);
    }
};

struct TGraph {
    double Top;
    // Must be above zero, since Y divides by it; RoundUp keeps to that.
    double High;
    const char* Name;
    // SVG counts y downwards, so larger values are subtracted further: with Top 40 and High 10,
    // the value 5 lies at 40 + 180 - 90 = 130.
    double Y(double Value) const { return Top + GraphHeight - Value / High * GraphHeight; }
};

// A round top for an axis: 1, 2 or 5 times a power of ten, at least Value.
double RoundUp(double Value)
{
    // Written as a negation so that NaN is caught too. An axis with nothing but zeros gets the top
    // 1.
    if (!(Value > 0.0))
        return 1.0;
    // For 230 the power is 100, and the first multiple to reach it is 500; for 7.3 the power is 1
    // and the top 10.
    const double Power = std::pow(10.0, std::floor(std::log10(Value)));
    for (const double Mantissa : {1.0, 2.0, 5.0, 10.0})
        if (Mantissa * Power >= Value)
            return Mantissa * Power;
    // Ten times the power exceeds Value mathematically, so only rounding in log10 or pow could
    // lead here.
    return 10.0 * Power;
}

void Axes(std::ostream& Out, const TGraph& Graph, const TAcross& X,
          const std::vector<std::int32_t>& Frames)
{
    Out << "<rect x='" << F(Left) << "' y='" << F(Graph.Top) << "' width='"
        << F(Width - Left - Right) << "' height='" << F(GraphHeight)
        << "' fill='none' stroke='#999'/>\n";
    for (const double Value : {0.0, Graph.High / 2.0, Graph.High})
        Out << "<text x='" << F(Left - 6) << "' y='" << F(Graph.Y(Value) + 4)
            << "' text-anchor='end' font-size='11'>" << Short(Value) << "</text>\n";
    Out << "<text x='12' y='" << F(Graph.Top + GraphHeight / 2)
        << "' font-size='11' transform='rotate(-90 12 " << F(Graph.Top + GraphHeight / 2)
        << ")' text-anchor='middle'>" << Graph.Name << "</text>\n";
    for (const std::int32_t Size : Frames)
        Out << "<text class='tick' x='" << F(X(Size)) << "' y='" << F(Graph.Top + GraphHeight + 14)
            << "' font-size='11' text-anchor='middle'>" << Size << "</text>\n";
}

// One series: the steps of one rate on the first chosen layout, joined in
// the order of their buffer sizes.
std::vector<const TSweepStep*> SeriesOf(const TSweepReport& Report, double Rate, int Layout)
{
    // The pointers lead into Report.Steps and hold only while that vector stays unchanged.
    std::vector<const TSweepStep*> Steps;
    // Rates are compared exactly, so a step is found only if its Rate is the very same double as
    // the one in Report.Rates.
    for (const TSweepStep& Step : Report.Steps)
        if (Step.Rate == Rate && Step.Layout == Layout)
            Steps.push_back(&Step);
    std::sort(Steps.begin(), Steps.end(),
              [](const TSweepStep* A, const TSweepStep* B) { return A->Frames < B->Frames; });
    return Steps;
}

template <typename TValue>
void Trace(std::ostream& Out, const std::vector<const TSweepStep*>& Steps, const TAcross& X,
           const TGraph& Graph, const char* Colour, const char* Dashes, TValue Value)
{
    std::string Path;
    for (const TSweepStep* Step : Steps) {
        const std::optional<double> Figure = Value(*Step);
        // A step without a figure gets no point, and the line runs straight from its left
        // neighbour to its right one.
        if (!Figure) {
            continue;
        }
        // Only the drawn height is capped at the graph's top; the title below gives the figure
        // itself.
        const double Y = Graph.Y(std::min(*Figure, Graph.High));
        // The first point moves the pen and later ones draw to it, as in "M70.00 130.00 L410.00
        // 100.00".
        Path += (Path.empty() ? "M" : " L") + F(X(Step->Frames)) + " " + F(Y);
        Out << "<circle cx='" << F(X(Step->Frames)) << "' cy='" << F(Y) << "' r='3' fill='"
            << Colour << "'><title>" << Step->Frames << " frames at " << Short(Step->Rate)
            << " Hz: " << Fixed(*Figure, 1) << "</title></circle>\n";
        // The ring needs a figure to sit on, so a failed step with none leaves no mark in this
        // graph.
        if (!Step->Worked)
            Out << "<circle class='failed' cx='" << F(X(Step->Frames)) << "' cy='" << F(Y)
                << "' r='6' fill='none' stroke='#c0392b'/>\n";
    }
    if (!Path.empty())
        Out << "<path d='" << Path << "' fill='none' stroke='" << Colour
            << "' stroke-width='1.5' stroke-dasharray='" << Dashes << "'/>\n";
}

std::optional<double> Ms(const std::optional<double>& Seconds)
{
    return Seconds ? std::optional<double>(*Seconds * 1000.0) : std::nullopt;
}

} // namespace

void WriteSweepPlotSvg(const TSweepReport& Report, std::ostream& Out)
{
    std::vector<std::int32_t> Frames = Report.Frames;
    // Sorting comes first because unique drops only neighbouring duplicates, and because front and
    // back must be the smallest and largest size for the scale.
    std::sort(Frames.begin(), Frames.end());
    Frames.erase(std::unique(Frames.begin(), Frames.end()), Frames.end());
    const TAcross X{Frames.empty() ? 0.0 : std::log2(Frames.front()),
                    Frames.empty() ? 0.0 : std::log2(Frames.back())};
    double MostMs = 0.0;
    std::uint64_t MostGlitches = 0;
    for (const TSweepStep& Step : Report.Steps) {
        // Reported and measured latency share one scale, or the gap between the two lines would
        // mean nothing.
        for (const std::optional<double>& Seconds :
             {Step.ReportedSeconds(), Step.MeasuredSeconds()})
            if (Seconds)
                MostMs = std::max(MostMs, *Seconds * 1000.0);
        MostGlitches = std::max(MostGlitches, Step.Glitches);
    }
    const TGraph Latency{Top, RoundUp(MostMs), "round trip (ms)"};
    // The second graph starts at 40 + 180 + 50 = 270, which makes the whole picture 270 + 180 + 50
    // = 500 high.
    const TGraph Glitches{Top + GraphHeight + Gap, RoundUp(double(MostGlitches)), "glitches"};
    const double Height = Glitches.Top + GraphHeight + 50.0;

    Out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << F(Width) << "' height='"
        << F(Height) << "' font-family='sans-serif'>\n<rect width='100%' height='100%' "
        << "fill='white'/>\n";
    Out << "<text x='" << F(Left) << "' y='20' font-size='13' font-weight='bold'>"
        << SweepVerdict(Report) << "</text>\n";
    Axes(Out, Latency, X, Frames);
    Axes(Out, Glitches, X, Frames);
    const std::vector<int> Layouts = LayoutsOf(Report.Stream);
    // Only the first layout is drawn, though steps of the other layouts still count towards the
    // tops of the axes above.
    const int Layout = Layouts.empty() ? 0 : Layouts.front();
    for (std::size_t Series = 0; Series < Report.Rates.size(); ++Series) {
        const double Rate = Report.Rates[Series];
        // From the seventh rate on the colours start again with the first.
        const char* Colour = Colours[Series % std::size(Colours)];
        const std::vector<const TSweepStep*> Steps = SeriesOf(Report, Rate, Layout);
        Trace(Out, Steps, X, Latency, Colour, "none",
              [](const TSweepStep& Step) { return Ms(Step.ReportedSeconds()); });
        if (Report.Loopback)
            Trace(Out, Steps, X, Latency, Colour, "6 3",
                  [](const TSweepStep& Step) { return Ms(Step.MeasuredSeconds()); });
        Trace(Out, Steps, X, Glitches, Colour, "none", [](const TSweepStep& Step) {
            // Without callbacks there was nothing to count, so the step is left out rather than
            // shown as zero glitches.
            return Step.Callbacks > 0 ? std::optional<double>(double(Step.Glitches)) : std::nullopt;
        });
        Out << "<text class='series' x='" << F(Width - Right + 12) << "' y='"
            << F(Top + 14 + 16 * double(Series)) << "' font-size='11' fill='" << Colour << "'>"
            << Short(Rate) << " Hz</text>\n";
    }
    std::string Legend = "frames per buffer; reported latency solid";
    if (Report.Loopback)
        Legend += ", measured dashed";
    Legend += "; ringed red: not clean";
    Out << "<text class='legend' x='" << F(Width - Right) << "' y='"
        << F(Glitches.Top + GraphHeight + 32) << "' font-size='11' text-anchor='end'>" << Legend
        << "</text>\n</svg>\n";
}

} // namespace tandemo
