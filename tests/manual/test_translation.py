"""The Italian manual page against the English one: the same sections in the
same order, the same exit statuses, the same quoted prompts and texts of the
tool, and the same example commands with the same output.

  CENTRO_MANUAL      the English page of the build
  CENTRO_MANUAL_IT   the Italian page of the build
  CENTRO_SOURCE_DIR  the sources
  CENTRO             the built executable (read by test_manual_page)
"""

import os
import unittest

from test_manual_page import ITALIAN_SECTIONS, examples, exit_statuses, quoted_texts, read_page

ENGLISH = read_page(os.environ["CENTRO_MANUAL"])
ITALIAN = read_page(os.environ["CENTRO_MANUAL_IT"])


def headings(page, request):
    return [line[len(request) + 1:].strip('"') for line in page if line.startswith(request + " ")]


class TranslationTest(unittest.TestCase):

    def test_same_sections(self):
        english = headings(ENGLISH, ".SH")
        self.assertEqual([ITALIAN_SECTIONS[name] for name in english], headings(ITALIAN, ".SH"))
        self.assertEqual(len(headings(ENGLISH, ".SS")), len(headings(ITALIAN, ".SS")))
        # The page's name, section and version line are those of the English one.
        (english_title,) = [line for line in ENGLISH if line.startswith(".TH ")]
        (italian_title,) = [line for line in ITALIAN if line.startswith(".TH ")]
        self.assertEqual(english_title.split('"')[:2], italian_title.split('"')[:2])

    def test_same_exit_statuses(self):
        self.assertGreater(len(exit_statuses(ENGLISH)), 5)
        self.assertEqual(exit_statuses(ITALIAN), exit_statuses(ENGLISH))

    def test_same_prompts_and_texts_of_the_tool(self):
        english = quoted_texts(ENGLISH)
        self.assertIn("Nodi : ", english)
        self.assertEqual(sorted(set(quoted_texts(ITALIAN))), sorted(set(english)))

    def test_same_examples(self):
        self.assertGreaterEqual(len(examples(ENGLISH)), 4)
        self.assertEqual(examples(ITALIAN), examples(ENGLISH))


if __name__ == "__main__":
    unittest.main()
