// SPDX-License-Identifier: MIT

#include "loopback/LoopPlot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "text/Number.h"

namespace tandemo {

namespace {

// Draws loop results as one SVG document of panels stacked top to bottom, each with a title, a
// delay graph, a level graph below it, a time axis and a legend. For a panel, the value ranges are
// taken from the timeline first; the two graphs and one frame-to-x mapping made from them are then
// shared by the drawing functions, so traces, break lines and ticks line up. Elements are written
// straight to the stream, and SVG paints later ones over earlier ones, so the order of the calls
// is the order of the layers.
constexpr double Width = 900.0;
constexpr double Left = 70.0;
constexpr double Right = 20.0;
constexpr double GraphHeight = 110.0;
// Per panel: 28 above the delay graph, 110, a gap of 20, 110, then the ticks 14 and the legend 28
// below. The legend's baseline is thus at 296 of 310, clear of the next panel.
constexpr double PanelHeight = 2 * GraphHeight + 90.0;
const char* const Colours[MaxLoopChannels] = {"#1f5fbf", "#d9822b", "#2e8b57", "#c0392b",
                                              "#7d3c98", "#8b5a2b", "#d35fa0", "#707070"};
const char* const ColourNames[MaxLoopChannels] = {"blue",   "orange", "green", "red",
                                                  "purple", "brown",  "pink",  "grey"};
// Each channel's trace after the first is dashed its own way and drawn a
// little lower, so that channels with the same figures all show.
const char* const Dashes[MaxLoopChannels] = {"none", "6 3", "2 2",  "8 2 2 2",
                                             "4 4",  "1 3", "10 3", "3 1"};
const char* const DashNames[MaxLoopChannels] = {"",           " dashed",      " dotted",
                                                " dash-dot",  " long dashed", " sparse dotted",
                                                " long dash", " dense dashed"};
constexpr double Offset[MaxLoopChannels] = {0.0, 1.5, 3.0, 4.5, 6.0, 7.5, 9.0, 10.5};
// A break's label: its font size, the width of one of its characters (a
// bound for digits and signs in a sans-serif face at that size), and the
// height of one row of labels.
constexpr double LabelFont = 10.0;
constexpr double LabelCharWidth = 6.5;
constexpr double LabelRow = 12.0;

// Works character by character, so the ampersands it adds are not escaped again. Quotes pass
// through unchanged: the result suits element text, not an attribute's value.
std::string Escaped(const std::string& Text)
{
    std::string Out;
    for (const char C : Text) {
        if (C == '<')
            Out += "&lt;";
        else if (C == '>')
            Out += "&gt;";
        else if (C == '&')
            Out += "&amp;";
        else
            Out += C;
    }
    return Out;
}

// One graph of a value per channel over the run: the low and high value of
// each point, joined.
struct TGraph {
    double Top;
    double Low, High;
    const char* Unit;
};

// SVG's y grows downwards, so High lands on Top and Low on Top + GraphHeight. With Top 28 and a
// range of 99 to 103, the value 100 gives 138 - 1/4 * 110 = 110.5. A range without height counts
// as 1 to avoid dividing by zero.
double Y(const TGraph& Graph, double Value)
{
    const double Span = Graph.High > Graph.Low ? Graph.High - Graph.Low : 1.0;
    return Graph.Top + GraphHeight - (Value - Graph.Low) / Span * GraphHeight;
}

// Where the panel's figures lie across: frame to x.
struct TAcross {
    // The run's length, which must not be zero because positions are divided by it; Panel passes
    // at least 1. Frame 48000 of 96000 lands at 70 + 0.5 * 810 = 475.
    double Frames;
    double operator()(double Frame) const { return Left + Frame / Frames * (Width - Left - Right); }
};

void Axes(std::ostream& Out, const TGraph& Graph, const char* Name)
{
    Out << "<rect x='" << Left << "' y='" << Graph.Top << "' width='" << Width - Left - Right
        << "' height='" << GraphHeight << "' fill='none' stroke='#999'/>\n";
    // Just the range's two ends are labelled; the 4 added to y centres the text roughly on its
    // value's height.
    for (const double Value : {Graph.Low, Graph.High})
        Out << "<text x='" << Left - 6 << "' y='" << Y(Graph, Value) + 4
            << "' text-anchor='end' font-size='11'>" << Fixed(Value, 0) << "</text>\n";
    Out << "<text x='12' y='" << Graph.Top + GraphHeight / 2
        << "' font-size='11' transform='rotate(-90 12 " << Graph.Top + GraphHeight / 2
        << ")' text-anchor='middle'>" << Name << " (" << Graph.Unit << ")</text>\n";
}

// Returns plain text with the caller's title unescaped in it; Panel escapes the whole.
std::string Title(const TLoopPlotPanel& Panel)
{
    const TLoopResult& R = Panel.Result;
    std::string Title = Panel.Title + ": ";
    if (R.NothingCameBack())
        return Title + "nothing came back";
    Title += "delay " + std::to_string(R.DelayFrames().value_or(0)) + " frames, lost " +
             std::to_string(R.LostFrames) + ", inserted " + std::to_string(R.InsertedFrames);
    if (R.DriftSteps > 0)
        Title += ", drift " + Fixed(R.DriftPpm, 1) + " ppm";
    if (R.Inverted())
        Title += ", polarity inverted";
    return Title;
}

// The delay and level graphs, spanning what the timeline holds.
std::pair<TGraph, TGraph> Graphs(const TLoopResult& R, double Top)
{
    // Starting values beyond real figures, so the first point counted replaces them.
    double DelayLow = 1e300, DelayHigh = -1e300, LevelLow = 1e300, LevelHigh = -1e300;
    for (const TLoopPoint& Point : R.Timeline)
        for (int C = 0; C < R.ChannelCount; ++C) {
            // A level that is not finite marks a stretch without a usable figure; its delays are
            // left out too, and Traces breaks the line there.
            if (!std::isfinite(Point.LevelDb[C]))
                continue;
            DelayLow = std::min(DelayLow, double(Point.DelayMin[C]));
            DelayHigh = std::max(DelayHigh, double(Point.DelayMax[C]));
            LevelLow = std::min(LevelLow, Point.LevelDb[C]);
            LevelHigh = std::max(LevelHigh, Point.LevelDb[C]);
        }
    if (DelayLow > DelayHigh) {
        DelayLow = 0.0;
        DelayHigh = 1.0;
        LevelLow = -1.0;
        LevelHigh = 1.0;
    }
    // Whole-number ends match the axis labels, printed without decimals, and the extra 1 on each
    // side keeps the range at least 2 high even for a constant value. Levels from -6.3 to -5.8
    // give -8 to -4.
    return {TGraph{Top + 28, std::floor(DelayLow) - 1, std::ceil(DelayHigh) + 1, "frames"},
            TGraph{Top + 28 + GraphHeight + 20, std::floor(LevelLow) - 1, std::ceil(LevelHigh) + 1,
                   "dB"}};
}

// Whether the loop's start-up is shaded: played frames before the signal
// first came back.
bool Shaded(const TLoopResult& R)
{
    return R.SettlingFrames > 0 && !R.NothingCameBack();
}

// Builds one path per channel. A delay point runs from its minimum at the point's start to its
// maximum at its end; a level point is flat, having one value.
void Traces(std::ostream& Out, const TLoopResult& R, const TAcross& X, const TGraph& Graph,
            bool IsDelay)
{
    for (int C = 0; C < R.ChannelCount; ++C) {
        std::string Path;
        bool Pen = false;
        for (const TLoopPoint& Point : R.Timeline) {
            if (!std::isfinite(Point.LevelDb[C])) {
                // With the pen up, the next finite point begins with a move, leaving a gap instead
                // of a line across the missing stretch.
                Pen = false;
                continue;
            }
            const double Low = IsDelay ? double(Point.DelayMin[C]) : Point.LevelDb[C];
            const double High = IsDelay ? double(Point.DelayMax[C]) : Point.LevelDb[C];
            Path += Pen ? " L" : " M";
            Path += Fixed(X(double(Point.From)), 2) + " " + Fixed(Y(Graph, Low) + Offset[C], 2);
            Path += " L" + Fixed(X(double(Point.From + Point.Frames)), 2) + " " +
                    Fixed(Y(Graph, High) + Offset[C], 2);
            Pen = true;
        }
        if (!Path.empty())
            Out << "<path d='" << Path << "' fill='none' stroke='" << Colours[C]
                << "' stroke-width='1.5' stroke-dasharray='" << Dashes[C] << "'/>\n";
    }
}

// Each break: red where frames were lost, blue where inserted, with its
// count beside it. A label that would run into one before it goes a row
// lower; past the rows the graph has room for, the line alone marks it
// (its tooltip still tells).
void Breaks(std::ostream& Out, const TLoopResult& R, const TAcross& X, const TGraph& Delay,
            const TGraph& Level)
{
    // Without a known rate, times are shown in frames.
    const double Rate = R.SampleRate > 0.0 ? R.SampleRate : 1.0;
    // 110 / 12 gives 9 whole rows, less one: 8, the lowest baseline being 96 below the graph's
    // top.
    const int Rows = int(GraphHeight / LabelRow) - 1;
    std::vector<double> RowEnds(std::size_t(Rows), -1e300);
    for (const TLoopEvent& Event : R.Events) {
        const double At = X(double(Event.At));
        // A break that both lost and inserted frames counts as lost here and in its label; the
        // tooltip gives both numbers.
        const char* Colour = Event.Lost > 0 ? "#c0392b" : "#2471a3";
        Out << "<line x1='" << At << "' y1='" << Delay.Top << "' x2='" << At << "' y2='"
            << Level.Top + GraphHeight << "' stroke='" << Colour
            << "' stroke-dasharray='4 2'><title>at " << Fixed(double(Event.At) / Rate, 3)
            << " s: " << Event.Lost << " lost, " << Event.Inserted << " inserted, delay "
            << Event.DelayBefore << " then " << Event.DelayAfter << "</title></line>\n";
        std::string Label = Event.Lost > 0 ? "-" : "+";
        Label += std::to_string(Event.Lost > 0 ? Event.Lost : Event.Inserted);
        const double From = At + 3;
        // Takes the topmost row whose last label ends at least 2 before this one. "-128" for a
        // break at x 100 spans 103 to 129, so a break at 110 goes a row lower, while one at 128
        // fits the first row again.
        const auto Row = std::find_if(RowEnds.begin(), RowEnds.end(),
                                      [&](double End) { return End + 2 <= From; });
        if (Row == RowEnds.end())
            continue;
        *Row = From + LabelCharWidth * double(Label.size());
        Out << "<text class='break' x='" << From << "' y='"
            << Delay.Top + LabelRow * double(Row - RowEnds.begin() + 1) << "' font-size='"
            << LabelFont << "' fill='" << Colour << "'>" << Label << "</text>\n";
    }
}

// The step between two time ticks: 1, 2 or 5 times a power of ten, the
// smallest that leaves at most eight steps across.
double TickStep(double Seconds)
{
    // The power of ten at or below an eighth of the span; the floor of 1e-3 keeps the logarithm
    // finite for an empty run. For 60 seconds it is 1, and steps 1, 2 and 5 leave 60, 30 and 12
    // intervals, so 10 is chosen with 6.
    const double Power = std::pow(10.0, std::floor(std::log10(std::max(Seconds, 1e-3) / 8.0)));
    for (const double Mantissa : {1.0, 2.0, 5.0, 10.0})
        if (Seconds / (Mantissa * Power) <= 8.0)
            return Mantissa * Power;
    return 10.0 * Power;
}

void TimeAxis(std::ostream& Out, const TLoopResult& R, const TAcross& X, const TGraph& Level)
{
    const double Rate = R.SampleRate > 0.0 ? R.SampleRate : 1.0;
    const double Seconds = X.Frames / Rate;
    const double Step = TickStep(Seconds);
    // Enough decimals to tell ticks apart: a step of 0.05 gives 2, a step of 10 gives 0. The 1e-9
    // keeps a logarithm just under a whole number from adding a decimal.
    const int Decimals = std::max(0, int(-std::floor(std::log10(Step) + 1e-9)));
    // Each tick is multiplied out from its index, so rounding errors do not add up, and the
    // tolerance keeps a tick that falls on the very end.
    for (int I = 0; double(I) * Step <= Seconds * (1.0 + 1e-9); ++I)
        Out << "<text class='tick' x='" << X(double(I) * Step * Rate) << "' y='"
            << Level.Top + GraphHeight + 14 << "' font-size='11' text-anchor='middle'>"
            << Fixed(double(I) * Step, Decimals) << "</text>\n";
}

// What the panel shows, and only that.
std::string Legend(const TLoopResult& R)
{
    std::string Legend = "seconds; input channel";
    for (int C = 0; C < std::clamp(R.ChannelCount, 0, MaxLoopChannels); ++C)
        Legend += std::string(C > 0 ? ", " : " ") + std::to_string(C + 1) + " " + ColourNames[C] +
                  DashNames[C];
    if (Shaded(R))
        Legend += "; start-up shaded";
    const auto Any = [&](auto Which) {
        return std::any_of(R.Events.begin(), R.Events.end(), Which);
    };
    // These two tests must agree with the colour choice in Breaks, or the legend would name a line
    // that is not drawn.
    if (Any([](const TLoopEvent& E) { return E.Lost > 0; }))
        Legend += "; red line: frames lost";
    if (Any([](const TLoopEvent& E) { return E.Lost == 0; }))
        Legend += "; blue line: frames inserted";
    return Legend;
}

void Panel(std::ostream& Out, const TLoopPlotPanel& Panel, double Top)
{
    const TLoopResult& R = Panel.Result;
    const TAcross X{std::max<double>(R.RecordedFrames, 1.0)};
    Out << "<text x='" << Left << "' y='" << Top + 16 << "' font-size='13' font-weight='bold'>"
        << Escaped(Title(Panel)) << "</text>\n";
    const auto [Delay, Level] = Graphs(R, Top);
    if (Shaded(R)) {
        // SettlingFrames counts played frames while the x axis counts recorded ones, so the delay
        // is added: 480 settling frames and a delay of 256 shade up to frame 736.
        const double End = X(double(R.SettlingFrames + R.DelayFrames().value_or(0)));
        // Drawn before axes and traces, which the filled rectangle would otherwise cover.
        for (const TGraph* Graph : {&Delay, &Level})
            Out << "<rect x='" << Left << "' y='" << Graph->Top << "' width='"
                << std::max(0.0, End - Left) << "' height='" << GraphHeight
                << "' fill='#e6e6e6'/>\n";
    }
    Axes(Out, Delay, "delay");
    Axes(Out, Level, "level");
    Traces(Out, R, X, Delay, true);
    Traces(Out, R, X, Level, false);
    Breaks(Out, R, X, Delay, Level);
    TimeAxis(Out, R, X, Level);
    Out << "<text class='legend' x='" << Width - Right << "' y='" << Level.Top + GraphHeight + 28
        << "' font-size='11' text-anchor='end'>" << Legend(R) << "</text>\n";
}

} // namespace

void WriteLoopPlotSvg(const std::vector<TLoopPlotPanel>& Panels, std::ostream& Out)
{
    // An empty list still gets the height of one panel, giving a valid blank picture.
    const double Height = std::max<double>(1.0, double(Panels.size())) * PanelHeight;
    Out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << Width << "' height='" << Height
        << "' font-family='sans-serif'>\n<rect width='100%' height='100%' fill='white'/>\n";
    for (std::size_t I = 0; I < Panels.size(); ++I)
        Panel(Out, Panels[I], double(I) * PanelHeight);
    Out << "</svg>\n";
}

} // namespace tandemo
