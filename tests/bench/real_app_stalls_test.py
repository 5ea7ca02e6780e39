#!/usr/bin/python3
"""The real-app stall driver's reading of the probe's file: which step a gap is counted for (a gap
still open when its step settled included), the percentile over the steps and the tables' wording.
Usage: real_app_stalls_test.py <folder of real_app_stalls.py>"""

import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source folders
sys.path.insert(0, sys.argv.pop(1))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import real_app_stalls as stalls  # noqa: E402


def gap(start, ms, busy=0.0):
    """A gap as read from the file: it began at `start` and lasted `ms` (plus the timer's 1 ms)."""
    return (start, start + (ms + 1) / 1000, ms, busy)


class ReadingTheFile(unittest.TestCase):
    def test_gap_lines_are_read_and_other_lines_left(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "probe"
            path.write_text("start 100.000000 threshold 5.000\n"
                            "gap 49.000 end 101.050000 busy 12.500\n"
                            "gap broken\n"
                            "gap 7.000 end 102.008000 busy 7.000\n"
                            "stop 103.000000 ticks 2900 longest 49.000\n")
            gaps = stalls.read_gaps(path)
        self.assertEqual(len(gaps), 2)
        start, end, ms, busy = gaps[0]
        self.assertAlmostEqual(start, 101.0)  # the end less the gap and the timer's 1 ms
        self.assertEqual((end, ms, busy), (101.05, 49.0, 12.5))
        self.assertAlmostEqual(gaps[1][0], 102.0)


class Summary(unittest.TestCase):
    marks = [("a", 10.0), ("b", 11.0), ("c", 12.0), (None, 13.0)]

    def test_a_gap_counts_for_the_step_in_which_it_began(self):
        cases = [
            # (gaps, longest per step as the percentile sees them, longest, over 50)
            ([gap(10.5, 900)], 900.0, 900.0, 1),        # ends during the next step
            ([gap(9.9, 300)], 0.0, 0.0, 0),             # began before the scenario
            ([gap(13.0, 300)], 0.0, 0.0, 0),            # began at its end
            ([gap(11.2, 20), gap(11.5, 60), gap(12.1, 8)], 60.0, 60.0, 1),
        ]
        for gaps, p90, longest, over in cases:
            with self.subTest(gaps=gaps):
                figures = stalls.summarise(gaps, self.marks)
                self.assertEqual(figures["steps"], 3)
                self.assertEqual(figures["p90_ms"], p90)
                self.assertEqual(figures["longest_ms"], longest)
                self.assertEqual(figures["gaps_over_50"], over)
                self.assertAlmostEqual(figures["seconds"], 3.0)

    def test_the_longest_gap_brings_its_own_work(self):
        figures = stalls.summarise([gap(10.1, 70, busy=65), gap(11.1, 40, busy=39)], self.marks)
        self.assertEqual((figures["longest_ms"], figures["longest_busy_ms"]), (70, 65))

    def test_percentile_is_the_nearest_rank(self):
        cases = [([], 0.0), ([5.0], 5.0), ([0.0] * 9 + [100.0], 0.0), ([float(v) for v in range(10, 101, 10)], 90.0),
                 ([float(v) for v in range(1, 21)], 18.0)]
        for values, wanted in cases:
            with self.subTest(values=values):
                self.assertEqual(stalls.percentile(values, 90), wanted)

    def test_the_table_says_when_no_gap_reached_the_threshold(self):
        table = stalls.render([{"scenario": "search", "steps": 11, "longest_ms": 0.0, "longest_busy_ms": 0.0,
                                "p90_ms": 0.0, "gaps_over_50": 0, "note": "load 3.0"},
                               {"scenario": "open", "steps": 1, "longest_ms": 1234.4, "longest_busy_ms": 1000.0,
                                "p90_ms": 1234.4, "gaps_over_50": 1, "note": "", "gui_ms": 3500.0,
                                "most_gui_ms": 3500.0}])
        # Without the GUI thread's time (an older run's figures) its column says so.
        self.assertIn("| search | 11 | under 5 ms | under 5 ms | under 5 ms | 0 | – / – | – / – | load 3.0 |", table)
        self.assertIn("| open | 1 | 1,234 ms | 1,000 ms | 1,234 ms | 1 | 3,500 ms / 3,500 ms | – / – |  |", table)


class EveryGapCounted(unittest.TestCase):
    """Marks with the GUI thread's processor time (seconds); the scenario settled at 13.0 and the
    next step of the app came at 15.0."""
    marks = [("a", 10.0, 1.0), ("b", 11.0, 1.5), ("c", 12.0, 1.52), (None, 13.0, 4.0)]

    def test_a_gap_open_or_begun_after_the_settling_counts_for_the_last_step(self):
        cases = [
            # (gaps, longest of the last step, longest of the scenario, open at settle, after settling)
            ([gap(12.5, 5957, busy=3976)], 5957.0, 5957.0, 1, 0),  # still open as it settled
            ([gap(13.4, 80, busy=70)], 80.0, 80.0, 0, 1),           # the follow-up, before the next step
            ([gap(15.0, 900)], 0.0, 0.0, 0, 0),                     # the next step's
            ([gap(10.2, 3300)], 0.0, 3300.0, 1, 0),                 # the first step's, open across the settling
        ]
        for gaps, last, longest, still_open, after in cases:
            with self.subTest(gaps=gaps):
                figures = stalls.summarise(gaps, self.marks, until=15.0)
                self.assertEqual(figures["per_step"][-1]["longest_ms"], last)
                self.assertEqual(figures["longest_ms"], longest)
                self.assertEqual((figures["open_at_settle"], figures["after_settling"]), (still_open, after))

    def test_each_step_has_its_longest_gap_and_the_gui_threads_time(self):
        figures = stalls.summarise([gap(10.1, 40, busy=30), gap(10.5, 60, busy=55), gap(12.5, 5957, busy=3976)],
                                   self.marks, until=15.0)
        steps = [(step["what"], step["longest_ms"], step["busy_ms"], round(step["gui_ms"])) for step in figures["per_step"]]
        self.assertEqual(steps, [("a", 60.0, 55.0, 500), ("b", 0.0, 0.0, 20), ("c", 5957.0, 3976.0, 2480)])
        self.assertEqual((round(figures["gui_ms"]), round(figures["most_gui_ms"])), (3000, 2480))
        self.assertEqual(figures["gaps_over_50"], 2)

    def test_the_idle_ticking_is_taken_off_each_steps_time(self):
        # 60 ms a second idle: a step of a second that took 20 ms made none of its own.
        figures = stalls.summarise([], self.marks, until=15.0, idle_ms=60)
        self.assertEqual([round(step["work_ms"]) for step in figures["per_step"]], [440, 0, 2420])
        self.assertEqual((round(figures["work_ms"]), round(figures["most_work_ms"])), (2860, 2420))

    def test_the_steps_table_names_each_step(self):
        figures = stalls.summarise([gap(10.5, 60, busy=55)], self.marks, until=15.0)
        table = stalls.render_steps([{"scenario": "open", **figures}])
        self.assertIn("| open | a | 60 ms | 55 ms | 500 ms | 500 ms | 1.0 |", table)
        self.assertIn("| open | b | under 5 ms | under 5 ms | 20 ms | 20 ms | 1.0 |", table)


class Settling(unittest.TestCase):
    """settle() on a clock of its own: the GUI thread ticks idle (60 ms a second) throughout while
    a worker reads a large body (500 ms a second) until second 5."""

    def settle(self, whole_process):
        clock = {"now": 0.0}

        class Clock:
            @staticmethod
            def monotonic():
                return clock["now"]

            @staticmethod
            def sleep(seconds):
                clock["now"] += seconds

        class Running:
            class process:
                returncode = None

            @staticmethod
            def is_running():
                return True

        run = stalls.Run.__new__(stalls.Run)
        run.app, run.idle_ms, run.process_idle_ms = Running, 60.0, 70.0
        run.gui_seconds = lambda: 0.06 * clock["now"]
        run.process_seconds = lambda: 0.07 * clock["now"] + 0.5 * min(clock["now"], 5.0)
        real_time, real_expect = stalls.time, stalls.expect
        stalls.time, stalls.expect = Clock, lambda holds, message: self.assertTrue(holds, message)
        try:
            settled = run.settle(limit=60.0, whole_process=whole_process)
        finally:
            stalls.time, stalls.expect = real_time, real_expect
        return settled, clock["now"]

    def test_an_opening_waits_for_the_bodys_worker_the_gui_thread_alone_does_not(self):
        settled, at = self.settle(whole_process=True)
        self.assertTrue(settled)
        self.assertGreaterEqual(at, 7.0)  # two quiet seconds once the worker is done
        settled, at = self.settle(whole_process=False)
        self.assertTrue(settled)
        self.assertLess(at, 2.0)


if __name__ == "__main__":
    unittest.main()
