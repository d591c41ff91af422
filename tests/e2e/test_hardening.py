"""plinkor under attack: odd clocks, closed or non-blocking standard streams,
a hostile records.txt, signals and resource limits. None of them may hang
the drill, kill it, or tear or lose an entry."""

import unittest

from driver import DrillTestCase, input_for

ZEROS = [b"0"] * 20
INT64_MAX = 2**63 - 1


class ExtremeClock(DrillTestCase):
    def test_readings_far_apart_give_a_huge_elapsed_time(self):
        # Seeding reads 0; the start -5 (before 1970, so -1); the end the
        # largest reading there is.
        out, status = self.run_piped(input_for([ZEROS]), clock=[0, -5, INT64_MAX])
        self.assertEqual(status, 0)
        for text in (out, self.records.read_bytes()):
            self.assertIn(b"Ending time:    (null)Starting time:  (null)"
                          b"Elapsed time:   9.22337e+18 seconds.\n", text)
        self.assertIn(b"Timed performance score is 0\n", out)


if __name__ == "__main__":
    unittest.main()
