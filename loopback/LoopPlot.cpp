// SPDX-License-Identifier: MIT

#include "loopback/LoopPlot.h"

#include <algorithm>
#include <cmath>

#include "text/Number.h"

namespace tandemo {

namespace {

constexpr double Width = 900.0;
constexpr double Left = 70.0;
constexpr double Right = 20.0;
constexpr double GraphHeight = 110.0;
constexpr double PanelHeight = 2 * GraphHeight + 90.0;
const char* const Colours[LoopChannels] = {"#1f5fbf", "#d9822b"};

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

double Y(const TGraph& Graph, double Value)
{
    const double Span = Graph.High > Graph.Low ? Graph.High - Graph.Low : 1.0;
    return Graph.Top + GraphHeight - (Value - Graph.Low) / Span * GraphHeight;
}

void Axes(std::ostream& Out, const TGraph& Graph, const char* Name)
{
    Out << "<rect x='" << Left << "' y='" << Graph.Top << "' width='" << Width - Left - Right
        << "' height='" << GraphHeight << "' fill='none' stroke='#999'/>\n";
    for (const double Value : {Graph.Low, Graph.High})
        Out << "<text x='" << Left - 6 << "' y='" << Y(Graph, Value) + 4
            << "' text-anchor='end' font-size='11'>" << Fixed(Value, 0) << "</text>\n";
    Out << "<text x='12' y='" << Graph.Top + GraphHeight / 2
        << "' font-size='11' transform='rotate(-90 12 " << Graph.Top + GraphHeight / 2
        << ")' text-anchor='middle'>" << Name << " (" << Graph.Unit << ")</text>\n";
}

void Panel(std::ostream& Out, const TLoopPlotPanel& Panel, double Top)
{
    const TLoopResult& R = Panel.Result;
    const double Frames = std::max<double>(R.RecordedFrames, 1.0);
    const double Rate = R.SampleRate > 0.0 ? R.SampleRate : 1.0;
    const auto X = [&](double Frame) { return Left + Frame / Frames * (Width - Left - Right); };

    // The title: what the run came to.
    std::string Title = Panel.Title + ": ";
    if (R.NothingCameBack()) {
        Title += "nothing came back";
    } else {
        Title += "delay " + std::to_string(R.DelayFrames().value_or(0)) + " frames, lost " +
                 std::to_string(R.LostFrames) + ", inserted " + std::to_string(R.InsertedFrames);
        if (R.DriftSteps > 0)
            Title += ", drift " + Fixed(R.DriftPpm, 1) + " ppm";
        if (R.Inverted())
            Title += ", polarity inverted";
    }
    Out << "<text x='" << Left << "' y='" << Top + 16 << "' font-size='13' font-weight='bold'>"
        << Escaped(Title) << "</text>\n";

    double DelayLow = 1e300, DelayHigh = -1e300, LevelLow = 1e300, LevelHigh = -1e300;
    for (const TLoopPoint& Point : R.Timeline)
        for (int C = 0; C < LoopChannels; ++C) {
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
    const TGraph Delay{Top + 28, std::floor(DelayLow) - 1, std::ceil(DelayHigh) + 1, "frames"};
    const TGraph Level{Top + 28 + GraphHeight + 20, std::floor(LevelLow) - 1,
                       std::ceil(LevelHigh) + 1, "dB"};

    // The loop's start-up: played frames before the signal first came back.
    if (R.SettlingFrames > 0 && !R.NothingCameBack()) {
        const double End = X(double(R.SettlingFrames + R.DelayFrames().value_or(0)));
        for (const TGraph* Graph : {&Delay, &Level})
            Out << "<rect x='" << Left << "' y='" << Graph->Top << "' width='"
                << std::max(0.0, End - Left) << "' height='" << GraphHeight
                << "' fill='#e6e6e6'/>\n";
    }
    Axes(Out, Delay, "delay");
    Axes(Out, Level, "level");

    for (int C = 0; C < LoopChannels; ++C) {
        for (const auto& [Graph, IsDelay] : {std::pair{&Delay, true}, std::pair{&Level, false}}) {
            std::string Path;
            bool Pen = false;
            for (const TLoopPoint& Point : R.Timeline) {
                if (!std::isfinite(Point.LevelDb[C])) {
                    Pen = false;
                    continue;
                }
                const double Low = IsDelay ? double(Point.DelayMin[C]) : Point.LevelDb[C];
                const double High = IsDelay ? double(Point.DelayMax[C]) : Point.LevelDb[C];
                Path += (Pen ? " L" : " M") + Fixed(X(double(Point.From)), 2) + " " +
                        Fixed(Y(*Graph, Low), 2) + " L" +
                        Fixed(X(double(Point.From + Point.Frames)), 2) + " " +
                        Fixed(Y(*Graph, High), 2);
                Pen = true;
            }
            if (!Path.empty())
                Out << "<path d='" << Path << "' fill='none' stroke='" << Colours[C]
                    << "' stroke-width='1.5'/>\n";
        }
    }

    // Each break: red where frames were lost, blue where inserted.
    for (const TLoopEvent& Event : R.Events) {
        const double At = X(double(Event.At));
        const char* Colour = Event.Lost > 0 ? "#c0392b" : "#2471a3";
        Out << "<line x1='" << At << "' y1='" << Delay.Top << "' x2='" << At << "' y2='"
            << Level.Top + GraphHeight << "' stroke='" << Colour
            << "' stroke-dasharray='4 2'><title>at " << Fixed(double(Event.At) / Rate, 3)
            << " s: " << Event.Lost << " lost, " << Event.Inserted << " inserted, delay "
            << Event.DelayBefore << " then " << Event.DelayAfter << "</title></line>\n";
        Out << "<text x='" << At + 3 << "' y='" << Delay.Top + 12 << "' font-size='10' fill='"
            << Colour << "'>"
            << (Event.Lost > 0 ? "-" + std::to_string(Event.Lost)
                               : "+" + std::to_string(Event.Inserted))
            << "</text>\n";
    }

    // The time axis, in seconds.
    const double Seconds = Frames / Rate;
    const double Step = std::pow(10.0, std::floor(std::log10(std::max(Seconds, 1e-3))));
    for (double S = 0.0; S <= Seconds + 1e-9; S += Step)
        Out << "<text x='" << X(S * Rate) << "' y='" << Level.Top + GraphHeight + 14
            << "' font-size='11' text-anchor='middle'>" << Fixed(S, Step < 1.0 ? 1 : 0)
            << "</text>\n";
    Out << "<text x='" << Width - Right << "' y='" << Level.Top + GraphHeight + 28
        << "' font-size='11' text-anchor='end'>seconds; input channel 1 blue, 2 orange; "
           "start-up shaded</text>\n";
}

} // namespace

void WriteLoopPlotSvg(const std::vector<TLoopPlotPanel>& Panels, std::ostream& Out)
{
    const double Height = std::max<double>(1.0, double(Panels.size())) * PanelHeight;
    Out << "<svg xmlns='http://www.w3.org/2000/svg' width='" << Width << "' height='" << Height
        << "' font-family='sans-serif'>\n<rect width='100%' height='100%' fill='white'/>\n";
    for (std::size_t I = 0; I < Panels.size(); ++I)
        Panel(Out, Panels[I], double(I) * PanelHeight);
    Out << "</svg>\n";
}

} // namespace tandemo
