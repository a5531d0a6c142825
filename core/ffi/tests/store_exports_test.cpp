// The store exports called through a C translation unit: the handle's life, the checks made
// before a request reaches the dispatcher, the last error and the poisoning after a fault.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ffi/boundary.h"
#include "core/ffi/testing.h"
#include "core/ffi/tests/c_caller.h"
#include "core/ffi/tests/c_outcome.h"
#include "core/json/json.h"
#include "core/settings/backup.h"
#include "core/storage/tests/test_support.h"

namespace {

using namespace quendrile::ffi::testing;
using ::testing::StartsWith;

constexpr const char* kSchemaVersion = R"({"op":"schema_version"})";
constexpr const char* kSchemaAnswer = R"({"schema_version":19})";

using quendrile::storage::testing::TempFolder;

// A handle closed at the end of the scope.
class Handle {
 public:
  explicit Handle(const std::string& path) : store_(c_store_open(path.c_str())) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { c_store_close(store_); }
  QuendrileStore* get() const { return store_; }
  Outcome exec(const std::string& request) const {
    return quendrile::ffi::testing::exec(store_, request);
  }

 private:
  QuendrileStore* store_;
};

// Faults every store request while set; removed by the fixture's tear-down.
std::atomic<bool> g_fault_requests{false};
void fault_store_requests(std::string_view function) {
  if (g_fault_requests && function == "quendrile_store_exec") throw std::logic_error("fault");
}

class StoreExports : public ::testing::Test {
 protected:
  void TearDown() override {
    g_fault_requests = false;
    set_fault_hook(nullptr);
  }
  TempFolder folder;
};

// A schema_version request padded with an ignored member to exactly `size` bytes.
std::string request_of_size(std::size_t size) {
  const std::string head = R"({"op":"schema_version","pad":")";
  const std::string tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST_F(StoreExports, TheSizeLimitIsCountedBeforeTheNul) {
  Handle store(folder.path("q.db"));
  ASSERT_NE(store.get(), nullptr);
  const std::string exact = request_of_size(1048576);
  ASSERT_EQ(exact.size(), 1048576u);
  EXPECT_EQ(store.exec(exact), answer(kSchemaAnswer));
  const std::string over = request_of_size(1048577);
  EXPECT_EQ(store.exec(over), error("request is 1048577 bytes, over the 1048576 byte limit"));
  // The size is tested before the bytes are: an oversized text that is not UTF-8 gets the
  // size message.
  std::string bad_and_big = over;
  bad_and_big[40] = '\xff';
  EXPECT_EQ(store.exec(bad_and_big),
            error("request is 1048577 bytes, over the 1048576 byte limit"));
  EXPECT_EQ(store.exec(kSchemaVersion), answer(kSchemaAnswer));
}

TEST_F(StoreExports, RequestChecksComeInTheirOrder) {
  Handle store(folder.path("q.db"));
  struct Case {
    QuendrileStore* handle;
    const char* request;
    std::string failure;
  };
  const Case cases[] = {
      {nullptr, nullptr, "null store handle"},
      {nullptr, kSchemaVersion, "null store handle"},
      {store.get(), nullptr, "null request pointer"},
      {store.get(), "{\"op\":\"schema_version\",\"x\":\"\xff\"}", "request is not valid UTF-8"},
      {store.get(), "{\"op\":\"schema_version\",\"x\":\"\xed\xa0\x80\"}",
       "request is not valid UTF-8"},
      {store.get(), "{\"op\":\"schema_version\",\"x\":\"\xc0\xaf\"}", "request is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exec(c.handle, c.request), error(c.failure)) << c.failure;
  }
  // An empty text passes these checks and fails in the dispatcher.
  const Outcome empty = store.exec("");
  EXPECT_FALSE(empty.ok);
  EXPECT_THAT(*empty.text, StartsWith("invalid store request: "));
  // UTF-8 passes untouched, both ways.
  EXPECT_TRUE(store.exec(R"({"op":"dict_add","lang":"ko","term":"한국어 é","now":1})").ok);
  EXPECT_EQ(store.exec(R"({"op":"dict_list","lang":"ko"})"),
            answer(R"({"entries":[{"created_at":1,"id":1,"lang":"ko","term":"한국어 é"}]})"));
}

TEST_F(StoreExports, AnswersAreEscapedCompactJson) {
  Handle store(folder.path("q.db"));
  ASSERT_TRUE(store.exec(R"({"op":"dict_add","lang":"en","term":"a\nb\u0001/\"","now":1})").ok);
  EXPECT_EQ(store.exec(R"({"op":"dict_list","lang":"en"})"),
            answer("{\"entries\":[{\"created_at\":1,\"id\":1,\"lang\":\"en\","
                   "\"term\":\"a\\nb\\u0001/\\\"\"}]}"));
}

TEST_F(StoreExports, ASuccessClearsTheLastErrorAndCloseNeverTouchesIt) {
  Handle store(folder.path("q.db"));
  EXPECT_EQ(store.exec(R"({"op":"nope"})").ok, false);
  ASSERT_TRUE(last_error().has_value());
  c_store_close(nullptr);
  EXPECT_THAT(*last_error(), StartsWith("invalid store request: "));
  EXPECT_EQ(store.exec(kSchemaVersion), answer(kSchemaAnswer));
  EXPECT_EQ(last_error(), std::nullopt);
  // A successful open clears it too.
  EXPECT_EQ(exec(nullptr, kSchemaVersion).ok, false);
  Handle second(folder.path("q.db"));
  EXPECT_NE(second.get(), nullptr);
  EXPECT_EQ(last_error(), std::nullopt);
}

TEST_F(StoreExports, OpenFailuresAreReported) {
  std::ofstream(folder.path("a-file")) << "x";
  std::ofstream(folder.path("not-a-db")) << std::string(4096, 'z');
  struct Case {
    const char* name;
    std::string path;
    bool use_null;
    std::string failure;
  };
  const Case cases[] = {
      {"null", "", true, "null path pointer"},
      {"empty", "", false, "invalid local database path"},
      {"not utf-8", folder.path("bad\xff.db"), false, "path is not valid UTF-8"},
      {"parent is a file", folder.path("a-file/sub/q.db"), false,
       "cannot open local database: cannot create " + folder.path("a-file/sub") +
           ": Not a directory"},
      {"not a database", folder.path("not-a-db"), false,
       "cannot open local database: file is not a database"},
  };
  for (const Case& c : cases) {
    QuendrileStore* store = c_store_open(c.use_null ? nullptr : c.path.c_str());
    EXPECT_EQ(store, nullptr) << c.name;
    EXPECT_EQ(last_error(), c.failure) << c.name;
    c_store_close(store);
  }
}

TEST_F(StoreExports, OpenCreatesParentFoldersAndTwoHandlesAreIndependent) {
  const std::string path = folder.path("one/two/three/quendrile.db");
  Handle first(path);
  ASSERT_NE(first.get(), nullptr) << *last_error();
  EXPECT_TRUE(std::filesystem::is_directory(folder.path("one/two/three")));
  Handle second(path);
  ASSERT_NE(second.get(), nullptr);
  EXPECT_NE(first.get(), second.get());
  ASSERT_TRUE(first.exec(R"({"op":"dict_add","lang":"en","term":"Zorb","now":1})").ok);
  EXPECT_EQ(second.exec(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":1,"id":1,"lang":"en","term":"Zorb"}]})"));
}

// A fault while the lock is held poisons that handle for good; other handles, and a new one
// on the same file, work, and the faulted request left nothing behind.
TEST_F(StoreExports, AFaultPoisonsTheHandleUntilItIsReopened) {
  const std::string path = folder.path("q.db");
  QuendrileStore* store = c_store_open(path.c_str());
  Handle bystander(path);
  ASSERT_TRUE(exec(store, R"({"op":"dict_add","lang":"en","term":"kept","now":1})").ok);

  set_fault_hook(&fault_store_requests);
  g_fault_requests = true;
  EXPECT_EQ(exec(store, R"({"op":"dict_add","lang":"en","term":"lost","now":2})"),
            error("internal panic in quendrile_store_exec"));
  g_fault_requests = false;

  const std::string unrecoverable = "local database is in an unrecoverable state; restart the app";
  EXPECT_EQ(exec(store, kSchemaVersion), error(unrecoverable));
  EXPECT_EQ(exec(store, "not even json"), error(unrecoverable));
  // The checks before the lock still come first.
  EXPECT_EQ(exec(store, nullptr), error("null request pointer"));
  EXPECT_EQ(bystander.exec(kSchemaVersion), answer(kSchemaAnswer));
  c_store_close(store);

  Handle reopened(path);
  EXPECT_EQ(reopened.exec(R"({"op":"dict_list","lang":"en"})"),
            answer(R"({"entries":[{"created_at":1,"id":1,"lang":"en","term":"kept"}]})"));
}

// Refusals are not faults: a failed request leaves the handle healthy.
TEST_F(StoreExports, FailedRequestsLeaveTheHandleUsable) {
  Handle store(folder.path("q.db"));
  for (const char* request :
       {"{", R"({"op":"settings_set","key":"nope","value":"1","platform":"macos"})",
        R"({"op":"vault_consent_set","account":" ","enabled":true})"}) {
    EXPECT_FALSE(store.exec(request).ok) << request;
    EXPECT_EQ(store.exec(kSchemaVersion), answer(kSchemaAnswer)) << request;
  }
}

TEST_F(StoreExports, AFaultWhileOpeningIsAnInternalPanic) {
  set_fault_hook([](std::string_view function) {
    if (function == "quendrile_store_open") throw std::runtime_error("fault");
  });
  EXPECT_EQ(c_store_open(folder.path("q.db").c_str()), nullptr);
  EXPECT_EQ(last_error(), "internal panic in quendrile_store_open");
}

// Requests on one handle from several threads run one at a time; each thread reads its own
// last error.
TEST_F(StoreExports, ThreadsShareAHandleOneRequestAtATime) {
  Handle store(folder.path("q.db"));
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string request = R"({"op":"history_add","text":"t)" + std::to_string(t) +
                                    R"(","lang":"en","mode":"m","now":1})";
        if (!store.exec(request).ok) ++failures;
        if (exec(store.get(), "[").ok || !last_error().has_value()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const Outcome listed = store.exec(R"({"op":"history_clear"})");
  EXPECT_EQ(listed, answer(R"({"deleted":100})"));
}

// Two handles on one file, written from two threads at once: each request waits for the other
// handle's transaction instead of failing.
TEST_F(StoreExports, TwoHandlesWriteTheSameFileConcurrently) {
  const std::string path = folder.path("q.db");
  Handle first(path);
  Handle second(path);
  std::atomic<int> failures{0};
  auto writer = [&](const Handle& handle) {
    for (int i = 0; i < 40; ++i) {
      const Outcome outcome =
          handle.exec(R"({"op":"history_add","text":"t","lang":"en","mode":"m","now":1})");
      if (!outcome.ok) {
        ++failures;
        ADD_FAILURE() << *outcome.text;
      }
    }
  };
  std::thread a(writer, std::cref(first));
  std::thread b(writer, std::cref(second));
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(first.exec(R"({"op":"history_clear"})"), answer(R"({"deleted":80})"));
}

// --- Backups: import takes every document export writes ---

// A backup_import request of `document`, with trailing spaces up to `size` bytes when given.
std::string import_request(const std::string& document, std::size_t size = 0) {
  std::string request = R"({"op":"backup_import","json":)";
  quendrile::json::append_string(request, document);
  request += R"(,"platform":"macos","now":1})";
  if (request.size() < size) request.append(size - request.size(), ' ');
  return request;
}

// A document of `count` snippets, each body `body_size` bytes, the last `last_body_size`,
// beside `settings`.
std::string snippets_document(std::size_t count, std::size_t body_size, std::size_t last_body_size,
                              const quendrile::StoredSettings& settings = {}) {
  std::vector<quendrile::BackupSnippet> snippets;
  for (std::size_t i = 0; i < count; ++i) {
    char trigger[32];
    std::snprintf(trigger, sizeof trigger, "t%06zu", i);
    snippets.push_back({"en", trigger,
                        std::string(i + 1 == count ? last_body_size : body_size,
                                    static_cast<char>('a' + i % 26))});
  }
  return quendrile::Backup::build(settings, {}, std::move(snippets), 1).write();
}

// The bytes an export's document takes of an import request.
std::size_t import_bytes(const std::string& document) {
  std::string quoted;
  quendrile::json::append_string(quoted, document);
  return quoted.size() + quendrile::ffi::kBackupRequestMembers;
}

TEST_F(StoreExports, ABackupAboveTheRequestLimitRoundTrips) {
  // 3,000 snippets of 500 characters: about 1.5 MB.
  Handle source(folder.path("source.db"));
  ASSERT_TRUE(source.exec(import_request(snippets_document(3000, 500, 500))).ok);
  const Outcome exported = source.exec(R"({"op":"backup_export","now":2})");
  ASSERT_TRUE(exported.ok) << *exported.text;
  ASSERT_GT(exported.text->size(), 1'500'000u);
  Handle copy(folder.path("copy.db"));
  const Outcome imported = copy.exec(import_request(*exported.text));
  ASSERT_TRUE(imported.ok) << *imported.text;
  EXPECT_THAT(*imported.text, ::testing::HasSubstr(R"("snippets_added":3000)"));
  EXPECT_EQ(copy.exec(R"({"op":"backup_export","now":2})"), exported);
}

TEST_F(StoreExports, ABackupAtTheLimitRoundTripsAndALargerExportIsRefused) {
  // Snippet bodies are at most 4096 bytes: N bodies of 3900 and a last one that fills the
  // import request to the byte. The size grows by the same step per snippet.
  constexpr std::size_t kBody = 3900;
  // The document export writes: the settings a new store exports, then the snippets.
  Handle source(folder.path("source.db"));
  const Outcome empty = source.exec(R"({"op":"backup_export","now":1})");
  ASSERT_TRUE(empty.ok) << *empty.text;
  const auto base = quendrile::Backup::parse(*empty.text);
  ASSERT_TRUE(base);
  const auto frame = [&](std::size_t count) {
    return import_bytes(snippets_document(count, kBody, 1, base->settings));
  };
  const std::size_t step = frame(1001) - frame(1000);
  const std::size_t count = 1000 + (quendrile::ffi::kBackupByteLimit - frame(1000)) / step;
  const std::size_t last = 1 + quendrile::ffi::kBackupByteLimit - frame(count);
  ASSERT_LE(last, 4096u);
  const std::string document = snippets_document(count, kBody, last, base->settings);
  ASSERT_EQ(import_bytes(document), quendrile::ffi::kBackupByteLimit);

  const Outcome first = source.exec(import_request(document));
  ASSERT_TRUE(first.ok) << first.text->substr(0, 200);
  const Outcome exported = source.exec(R"({"op":"backup_export","now":1})");
  ASSERT_TRUE(exported.ok) << exported.text->substr(0, 200);
  EXPECT_TRUE(*exported.text == document) << "export writes the document at the limit";

  // The import request padded to exactly the limit is taken; one byte more is not.
  const std::string at_limit = import_request(*exported.text, quendrile::ffi::kBackupByteLimit);
  ASSERT_EQ(at_limit.size(), quendrile::ffi::kBackupByteLimit);
  Handle copy(folder.path("copy.db"));
  const Outcome imported = copy.exec(at_limit);
  ASSERT_TRUE(imported.ok) << *imported.text;
  EXPECT_EQ(copy.exec(R"({"op":"backup_export","now":1})"), exported);
  EXPECT_EQ(copy.exec(at_limit + " "),
            error("request is 16777217 bytes, over the 16777216 byte limit"));
  // Other requests keep the common limit.
  EXPECT_EQ(copy.exec(request_of_size(1048577)),
            error("request is 1048577 bytes, over the 1048576 byte limit"));

  // One more snippet and export refuses, with a text that says why.
  ASSERT_TRUE(
      source.exec(R"({"op":"snippet_add","lang":"en","trigger":"zzz","body":"b","now":3})").ok);
  const Outcome refused = source.exec(R"({"op":"backup_export","now":4})");
  EXPECT_FALSE(refused.ok);
  ASSERT_TRUE(refused.text);
  EXPECT_THAT(*refused.text, ::testing::StartsWith("백업이 너무 큽니다("));
  EXPECT_THAT(*refused.text, ::testing::HasSubstr("최대 16777216바이트"));
}

}  // namespace
