// Each test exercises one third-party library the way the product will use it,
// so that a missing package, a too-old version or a broken build fails here first.
#include <dlfcn.h>
#include <ggml-backend.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <whisper.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

namespace {

TEST(Dependencies, SqliteCreatesStrictTableAndRunsJsonExtract) {
  // SQLite encodes its version as major * 1000000 + minor * 1000 + patch, so 3037000 is 3.37.0,
  // the first release with STRICT tables.
  ASSERT_GE(sqlite3_libversion_number(), 3037000) << sqlite3_libversion();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  char* error = nullptr;
  int rc =
      sqlite3_exec(db,
                   "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER, body TEXT NOT NULL) STRICT;"
                   "INSERT INTO t(body) VALUES ('{\"a\":{\"b\":42}}');",
                   nullptr, nullptr, &error);
  ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");

  // A STRICT table refuses a value of the wrong type.
  rc = sqlite3_exec(db, "INSERT INTO t(n, body) VALUES ('not a number', 'x');", nullptr, nullptr,
                    &error);
  EXPECT_EQ(rc, SQLITE_CONSTRAINT);
  // sqlite3_exec allocates the message of a failed statement, and the caller must release it with
  // sqlite3_free.
  sqlite3_free(error);

  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT json_extract(body, '$.a.b') FROM t", -1, &stmt, nullptr),
            SQLITE_OK);
  // The refused insert left no row, so the first step lands on the JSON row.
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 42);
  // The statement must go before the connection: sqlite3_close refuses with SQLITE_BUSY while one
  // is still open.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST(Dependencies, IcuLowerCasesFinalSigma) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8("ΣΑΣ");
  // Lower-casing has to look at context: the first Σ becomes σ, but the last one, after a letter
  // and with none following, becomes ς. Mapping each character alone would give "σασ". The root
  // locale keeps language-specific rules, such as Turkish ones, out.
  text.toLower(icu::Locale::getRoot());
  std::string lowered;
  text.toUTF8String(lowered);
  EXPECT_EQ(lowered, "σας");
}

TEST(Dependencies, OpenSslSha256OfAbc) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string input = "abc";
  ASSERT_EQ(EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string hex;
  static const char* digits = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xba gives digits[11] = 'b', then digits[10] = 'a'. The 32 bytes of
    // SHA-256 become 64 characters.
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0xF];
  }
  EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Dependencies, NlohmannJsonKeepsNumberClassesApart) {
  const auto value = nlohmann::json::parse(R"({"u":1,"i":-1,"f":1.0})");
  EXPECT_TRUE(value["u"].is_number_unsigned());
  // is_number_integer also holds for unsigned values, so only the next check proves that -1 is
  // kept as signed.
  EXPECT_TRUE(value["i"].is_number_integer());
  EXPECT_FALSE(value["i"].is_number_unsigned());
  // 1.0 stays a float although its value is whole.
  EXPECT_TRUE(value["f"].is_number_float());
}

TEST(Dependencies, WhisperContextParametersAndSystemInfo) {
  const whisper_context_params params = whisper_context_default_params();
  EXPECT_FALSE(params.dtw_token_timestamps);
  EXPECT_GE(params.gpu_device, 0);
  // The CPU kernels are modules beside the ggml library, loaded as the application loads them;
  // whisper names the CPU once one is in.
  Dl_info ggml{};
  // dladdr returns 0 on failure, unlike most C calls. On success it names the file the function
  // was loaded from, and cutting at the last slash leaves its folder: "/a/lib/x.so" gives
  // "/a/lib".
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ggml_backend_load_all_from_path), &ggml), 0);
  const std::string folder =
      std::string(ggml.dli_fname).substr(0, std::string(ggml.dli_fname).rfind('/'));
  ggml_backend_load_all_from_path(folder.c_str());
  const std::string info = whisper_print_system_info();
  EXPECT_NE(info.find("CPU"), std::string::npos) << info;
  const whisper_full_params full = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  EXPECT_EQ(full.strategy, WHISPER_SAMPLING_GREEDY);
}

TEST(Dependencies, SherpaOnnxLoadsAndResolvesDiarization) {
  const char* path = std::getenv("QUENDRILE_SHERPA_C_API");
  ASSERT_NE(path, nullptr);
  // RTLD_NOW resolves every function reference during the load, so an unmet dependency fails here
  // and not at a later call. RTLD_LOCAL keeps the library's symbols out of the lookups of
  // libraries loaded afterwards.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* symbol :
       {"SherpaOnnxCreateOfflineSpeakerDiarization", "SherpaOnnxDestroyOfflineSpeakerDiarization",
        "SherpaOnnxOfflineSpeakerDiarizationGetSampleRate",
        "SherpaOnnxOfflineSpeakerDiarizationProcessWithCallback",
        "SherpaOnnxOfflineSpeakerDiarizationResultGetNumSpeakers",
        "SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime",
        "SherpaOnnxOfflineSpeakerDiarizationDestroySegment",
        "SherpaOnnxOfflineSpeakerDiarizationDestroyResult"}) {
    // A missing symbol does not stop the loop, so one run reports all that are absent.
    EXPECT_NE(dlsym(handle, symbol), nullptr) << symbol;
  }
  using VersionFn = const char* (*)();
  auto version = reinterpret_cast<VersionFn>(dlsym(handle, "SherpaOnnxGetVersionStr"));
  // Must stop the test on null, since the next line calls through the pointer.
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "1.13.8");
  // Stays loaded: onnxruntime keeps process-lifetime allocations that the leak
  // checker can only attribute (and suppress) while the library is mapped.
}

}  // namespace
