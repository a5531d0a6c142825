/*
 * Checks properties that must hold for whatever text goes into the cleaner, where a table of fixed
 * outputs would cover only chosen inputs. The first two tests stitch texts from kPieces with a
 * seeded generator, so a failing text comes back on the next run, and feed them to clean or
 * straight to the whitespace functions. The last test shares one request among threads and
 * compares their results with one computed beforehand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/cleanup/cleanup.h"
#include "core/cleanup/src/steps.h"
#include "core/unicode/utf32.h"

namespace quendrile::cleanup {
namespace {

// Pieces that exercise every step; random texts are stitched from them.
const std::vector<std::string> kPieces = {"um",
                                          "Um,",
                                          "UM",
                                          "uh,",
                                          "the",
                                          "the",
                                          "The",
                                          ",",
                                          "you",
                                          "know.",
                                          "know",
                                          "teh",
                                          "[Music]",
                                          "(",
                                          ")",
                                          "♪",
                                          "sabes",
                                          "\n",
                                          "\n\n",
                                          " ",
                                          "  ",
                                          "\t",
                                          "\r\n",
                                          "\u3000",
                                          "\u00a0",
                                          "えーと",
                                          "、",
                                          "今日",
                                          "嗯",
                                          "，",
                                          "ご視聴ありがとうございました",
                                          "그",
                                          "음",
                                          "İ",
                                          "ß",
                                          "ΣΑΣ",
                                          "\xff",
                                          "\xe3\x81",
                                          "a",
                                          "I,",
                                          "iPhone"};

// Pieces are joined without a separator, so words run together unless a whitespace piece is drawn,
// and the truncated "\xe3\x81" can land in front of any other piece. The caller keeps the state,
// so successive calls continue one sequence; passing it by value would restart the sequence each
// time.
std::string random_text(std::uint64_t& state, int pieces) {
  std::string text;
  for (int i = 0; i < pieces; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat with short periods, so the shift keeps the upper 31
    // bits before the remainder picks an index. "the" is listed twice to come up more often than
    // the other words.
    text += kPieces[(state >> 33) % kPieces.size()];
  }
  return text;
}

TEST(Invariants, OutputIsNormalisedAndAppliedIsOrderedAndUnique) {
  const std::vector<std::string> langs = {"en", "ko", "es", "ja", "zh", "fr", ""};
  const std::vector<Replacement> pairs = {{"teh", "the"}, {"今日", "きょう"}, {"you know", ""}};
  std::uint64_t state = 7;
  for (int round = 0; round < 400; ++round) {
    // Lengths run from 1 to 25. As 25 is odd, each length meets both settings of the pairs: round
    // 0 gives one piece without them, round 25 one piece with them.
    const std::string raw = random_text(state, 1 + round % 25);
    for (const std::string& lang : langs) {
      for (bool verbatim : {false, true}) {
        const CleanupResult result =
            clean({raw, lang, round % 2 ? pairs : std::vector<Replacement>{}, verbatim});
        SCOPED_TRACE(::testing::Message() << "raw=" << raw << " lang=" << lang);
        // Normalised text is a fixed point of the normaliser, and this must hold with verbatim on
        // as well as off.
        EXPECT_EQ(normalize_whitespace(result.text), result.text);
        for (size_t i = 1; i < result.applied.size(); ++i) {
          // Reported in the order DICT, FILLER, REPEAT, WS, each once.
          const auto rank = [](AppliedRule r) {
            switch (r) {
              case AppliedRule::Dict:
                return 0;
              case AppliedRule::Filler:
                return 1;
              case AppliedRule::Repeat:
                return 2;
              default:
                return 3;
            }
          };
          // Strict less-than also rules out duplicates: Dict twice compares 0 with 0 and fails.
          // Checking neighbours is enough to order the whole list.
          EXPECT_LT(rank(result.applied[i - 1]), rank(result.applied[i]));
        }
        for (const std::string& line : result.rejected) {
          EXPECT_FALSE(line.empty());
          // A line of spaces alone passes the check above but normalises to nothing, so it fails
          // here.
          EXPECT_FALSE(normalize_whitespace(line).empty());
        }
      }
    }
  }
}

TEST(Invariants, NormalizeWhitespaceIsIdempotentAndCheckAgrees) {
  std::uint64_t state = 11;
  for (int round = 0; round < 1000; ++round) {
    const std::string text = random_text(state, 1 + round % 30);
    const std::string once = normalize_whitespace(text);
    EXPECT_EQ(normalize_whitespace(once), once);
    EXPECT_TRUE(is_whitespace_normalized(unicode::to_utf32(once)));
    // Both sides of the next check work on the decoded text, so the way malformed bytes such as
    // "\xff" would be written back as UTF-8 cannot affect it.
    const std::u32string decoded = unicode::to_utf32(text);
    EXPECT_EQ(is_whitespace_normalized(decoded), normalize_whitespace_u32(decoded) == decoded)
        << text;
  }
}

TEST(Invariants, ConcurrentCallsAgree) {
  const CleanupRequest request{
      "Um, the the plan is fine, you know.\n[Music]\nteh end", "en", {{"teh", "the"}}, false};
  const CleanupResult expected = clean(request);
  std::vector<std::thread> threads;
  // One counter per thread: each thread writes only its own element and the vector is not resized
  // meanwhile, so no lock is needed.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest is captured
    // by reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const CleanupResult result = clean(request);
        if (result.text != expected.text || result.applied != expected.applied ||
            result.rejected != expected.rejected) {
          ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // "Um," goes and its capital passes to the next word, "the the" becomes one word, ", you know"
  // goes but the full stop stays, the [Music] line disappears and "teh" is replaced.
  EXPECT_EQ(expected.text, "The plan is fine.\nthe end");
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace quendrile::cleanup
