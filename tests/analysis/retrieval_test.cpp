/*
 * Exercises the zr6050ext retrieval getters against a measurement store that SetUp fills, checking
 * the values they copy out, their status codes, and the message and code each call leaves behind.
 * Each test files result sets through the storetest helpers and the zr6050ext filing calls, then
 * reads them back by name and result-set index. Status 0 is success, 11 is a missing result or
 * index, and 12 is a bad parameter, as the refusal tables show. The averaging tests check that
 * each name is averaged by its kind: power dB, amplitude dB or arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "store/measurement_store.h"
#include "analysis/store_contents.h"
#include "frame/averaging_kinds.h"
#include "frame/call_frame.h"
#include "zr6050ext/zr6050ext.h"

using namespace storetest;

namespace {

// The store as two analysed packets leave it, with the averaging kinds that
// ZR6050EXT_Init registers.
class RetrievalTest : public ::testing::Test {
 protected:
  // Averaging kinds are entered first. The data filed next gives each test the same starting sets:
  // evmData with sets of 3 and 1 elements, hhEst with one complex and one real set, valid with the
  // ints 1 then 0, and a single title string.
  void SetUp() override {
    zr6050ext::EnterAveragingKinds();

    FileRealSets("evmData", {{1.0, 2.0, 3.0}, {4.0}});
    // Only set 0 of hhEst has an imaginary list, so the complex getter later refuses index 1 for
    // lack of an imaginary part, though a real part exists there.
    FileComplexSet("hhEst", {1.0, 2.0}, {-1.0, -2.0});
    FileRealSets("hhEst", {{3.0, 4.0}});  // second packet without imaginary part
    // Two int sets, so index 1 reads back 0 and index 2 is out of range.
    zr6050ext::FileInt("valid", 1);
    zr6050ext::FileInt("valid", 0);
    zr6050ext::FileString("title", "Spectrum of packet 0");
  }
};

// Converts each dB value to linear power, takes the arithmetic mean and converts back. For
// example, {-10, -20} gives 0.1 + 0.01 = 0.11, halved to 0.055, and 10·log10(0.055) ≈ -12.596.
// Callers always pass at least one value, since the mean divides by the count.
double PowerMeanDb(std::initializer_list<double> dbValues) {
  double sum = 0.0;
  for (double v : dbValues) sum += std::pow(10.0, v / 10.0);
  return 10.0 * std::log10(sum / static_cast<double>(dbValues.size()));
}

// Only element 0 of each set enters the average, minimum and maximum. In clockErr, the trailing
// 100.0 and -100.0 would otherwise change all three, but the expected values come from 2, -4 and 5
// alone: the mean is 1.
TEST_F(RetrievalTest, DoubleMeasurementsAverageByKindOverFirstElements) {
  struct Case {
    const char* name;
    Sets sets;
    double average, minimum, maximum;
  } cases[] = {
      {"rmsPower", {{-10.0}, {-20.0}}, -12.5963731, -20.0, -10.0},
      {"evmAll", {{-20.0}, {-40.0}}, -25.1927462, -40.0, -20.0},
      {"freqErr", {{1000.0}, {3000.0}}, 2000.0, 1000.0, 3000.0},
      {"clockErr", {{2.0, 100.0}, {-4.0, -100.0}, {5.0}}, 1.0, -4.0, 5.0},
      {"y", {{-30.0, 0.0}, {-30.0}, {-40.0}}, PowerMeanDb({-30.0, -30.0, -40.0}), -40.0, -30.0},
  };
  // evmAll's expected -25.19 is twice rmsPower's -12.60 because it is averaged as amplitude. -20
  // and -40 dB become 0.1 and 0.01, their mean is 0.055, and 20·log10(0.055) ≈ -25.19.
  for (const Case& c : cases) {
    FileRealSets(c.name, c.sets);
    // Outputs start at 1.0, so a getter that leaves one untouched fails the comparison.
    double average = 1.0, minimum = 1.0, maximum = 1.0;
    ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements(c.name, &average, &minimum, &maximum), 0) << c.name;
    EXPECT_NEAR(average, c.average, 1e-6) << c.name;
    EXPECT_EQ(minimum, c.minimum) << c.name;
    EXPECT_EQ(maximum, c.maximum) << c.name;
  }
}

// bufferSize counts the terminator. Size 9 holds the 8 characters of "Spectrum" plus the null,
// size 1 holds only the null, and size 21 holds the whole 20-character title.
TEST_F(RetrievalTest, StringIsCutToBufferSizeAndTerminated) {
  struct Case {
    int bufferSize;
    std::string expected;
  } cases[] = {{1, ""}, {9, "Spectrum"}, {20, "Spectrum of packet "}, {21, "Spectrum of packet 0"}};
  for (const Case& c : cases) {
    // One extra slot holding '#' sits just past bufferSize, so any write beyond the stated size
    // shows up in the last check.
    std::vector<char> buffer(static_cast<std::size_t>(c.bufferSize) + 1, '#');
    ASSERT_EQ(ZR6050EXT_GetStringMeasurement("title", buffer.data(), c.bufferSize, 0), 0);
    EXPECT_EQ(std::string(buffer.data()), c.expected) << c.bufferSize;
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.bufferSize)], '#') << "wrote past bufferSize";
  }
}

// The index picks the result set, and valid was filed as 1 then 0, so index 1 yields 0.
TEST_F(RetrievalTest, IntAndVectorGettersReturnTheIndexedResultSet) {
  int value = -1;
  ASSERT_EQ(ZR6050EXT_GetIntMeasurement("valid", &value, 1), 0);
  EXPECT_EQ(value, 0);

  double values[4] = {9, 9, 9, 9};
  int dataSize = -1;
  // bufferLength 2 limits the copy to {1, 2}, and slots 2 and 3 keep their 9s.
  ASSERT_EQ(ZR6050EXT_GetVectorMeasurement("evmData", values, 2, &dataSize, 0), 0);
  EXPECT_EQ(dataSize, 3) << "dataSize counts all elements, not the copied ones";
  EXPECT_EQ((std::vector<double>(values, values + 4)), (std::vector<double>{1, 2, 9, 9}));
  // Set 1 of evmData holds the single value 4.0 that SetUp filed.
  ASSERT_EQ(ZR6050EXT_GetVectorMeasurement("evmData", values, 4, &dataSize, 1), 0);
  EXPECT_EQ(dataSize, 1);
  EXPECT_EQ(values[0], 4.0);
}

// hhEst set 0 fills both buffers. evmData is real only: its real part is copied, the first
// imaginary slot receives -99999.99, and the remaining imaginary slots stay untouched.
TEST_F(RetrievalTest, ComplexGetterMarksAMissingImaginaryPart) {
  double re[3] = {9, 9, 9}, im[3] = {9, 9, 9};
  int dataSize = 0;
  ASSERT_EQ(ZR6050EXT_GetComplexVectorMeasurement("hhEst", re, im, 3, &dataSize, 0), 0);
  EXPECT_EQ(dataSize, 2);
  EXPECT_EQ((std::vector<double>(re, re + 3)), (std::vector<double>{1, 2, 9}));
  EXPECT_EQ((std::vector<double>(im, im + 3)), (std::vector<double>{-1, -2, 9}));

  double re2[3] = {9, 9, 9}, im2[3] = {9, 9, 9};
  ASSERT_EQ(ZR6050EXT_GetComplexVectorMeasurement("evmData", re2, im2, 3, &dataSize, 0), 0);
  EXPECT_EQ((std::vector<double>(re2, re2 + 3)), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ((std::vector<double>(im2, im2 + 3)), (std::vector<double>{-99999.99, 9, 9}));

  // A null imaginary buffer is accepted here because evmData has no imaginary part; the same null
  // is refused for hhEst in the refusal table.
  double re3[2] = {0, 0};
  ASSERT_EQ(ZR6050EXT_GetComplexVectorMeasurement("evmData", re3, nullptr, 2, &dataSize, 1), 0)
      << "a real measurement needs no imaginary buffer";
  EXPECT_EQ(re3[0], 4.0);
}

TEST_F(RetrievalTest, CountsFollowTheMapOrderRealIntString) {
  // Filing a scalar puts valid in the real values as well. The count then reports the single real
  // set rather than the two int sets, because real values are looked up before ints and strings.
  zr6050ext::FileScalar("valid", 1.0);  // "valid" now in realValues (1 set) and intValues (2)
  zrapiMeasurement imagOnly;
  // A name stored only as an imaginary vector is not found by the count, which returns 11 and sets
  // n to 0.
  imagOnly.Assign({1.0}, {1.0});
  zr6050ext::FileImagVector("onlyImag", imagOnly);
  struct Case {
    const char* name;
    int sets;
  } cases[] = {{"evmData", 2}, {"valid", 1}, {"title", 1}};
  for (const Case& c : cases) {
    int n = -1;
    ASSERT_EQ(ZR6050EXT_GetNumberOfResultSet(c.name, &n), 0) << c.name;
    EXPECT_EQ(n, c.sets) << c.name;
  }
  int n = -1;
  EXPECT_EQ(ZR6050EXT_GetNumberOfResultSet("onlyImag", &n), 11);
  EXPECT_EQ(n, 0);
}

TEST_F(RetrievalTest, ElementCountsPerKindOfMeasurement) {
  // Five int sets for lockedClock. The element count reports 5 for every index from 0 to 4, while
  // 5 and -1 are refused with 11.
  for (int v : {4, 5, 6, 7, 8}) zr6050ext::FileInt("lockedClock", v);
  struct Case {
    const char* name;
    int index;
    int code;
    int elements;
  } cases[] = {
      {"evmData", 0, 0, 3},     {"evmData", 1, 0, 1},      {"evmData", 2, 11, 0},
      {"evmData", -1, 11, 0},   {"lockedClock", 0, 0, 5},  {"lockedClock", 4, 0, 5},
      {"lockedClock", 5, 11, 0}, {"lockedClock", -1, 11, 0}, {"title", 0, 0, 1},
      {"title", 99, 0, 1},      {"title", -3, 0, 1},       {"missing", 0, 11, 0},
  };
  // title ignores the index and reports one element even for 99 or -3. A refused call writes 0
  // over the -1 start value.
  for (const Case& c : cases) {
    int elements = -1;
    EXPECT_EQ(ZR6050EXT_GetNumberOfMeasurementElements(c.name, c.index, &elements), c.code)
        << c.name << " " << c.index;
    EXPECT_EQ(elements, c.elements) << c.name << " " << c.index;
  }
}

// Within each getter, the cases follow the order in which its checks run, so each case passes
// every earlier check. For strings the order is name, result, bufferSize, then index; for ints it
// is name, then index, then result. A null name in the count and element getters is printed as
// '(null)'.
TEST_F(RetrievalTest, EveryRefusalHasItsCodeAndMessage) {
  // The variables i, d, e, size and text are output targets that every lambda captures by
  // reference; their contents are never checked.
  char text[8];
  int i = 0;
  double d[4], e[4];
  int size = 0;
  struct Case {
    const char* what;
    std::function<int()> call;
    int code;
    const char* message;
  } cases[] = {
      {"count, null name", [&] { return ZR6050EXT_GetNumberOfResultSet(nullptr, &i); }, 12,
       "Error: Incorrect parameter '(null)'\n"},
      {"count, null output", [&] { return ZR6050EXT_GetNumberOfResultSet("valid", nullptr); }, 12,
       "Error: Incorrect parameter. numberOfResultSet is NULL\n"},
      {"count, missing", [&] { return ZR6050EXT_GetNumberOfResultSet("nope", &i); }, 11,
       "Error: There is no result for the selected parameter 'nope'\n"},
      {"elements, null name",
       [&] { return ZR6050EXT_GetNumberOfMeasurementElements(nullptr, 0, &i); }, 12,
       "Error: Incorrect parameter '(null)'\n"},
      {"elements, null output",
       [&] { return ZR6050EXT_GetNumberOfMeasurementElements("valid", 0, nullptr); }, 12,
       "Error: Incorrect parameter. numberOfElements is NULL\n"},
      {"elements, real index", [&] { return ZR6050EXT_GetNumberOfMeasurementElements("evmData", 2, &i); },
       11,
       "Error: No element to the selected parameter 'evmData' for IndexResult ( starts with 0 ) set "
       "to 2 with number of analysis performed being 2\n"},
      {"elements, missing", [&] { return ZR6050EXT_GetNumberOfMeasurementElements("nope", 3, &i); }, 11,
       "Error: No element to the selected parameter 'nope' for IndexResult ( starts with 0 ) set to 3 "
       "with number of analysis performed being 0\n"},
      {"string, null name", [&] { return ZR6050EXT_GetStringMeasurement(nullptr, nullptr, 0, -1); },
       12, "Error: Incorrect parameter.  measurementName is NULL\n"},
      {"string, null result", [&] { return ZR6050EXT_GetStringMeasurement("title", nullptr, 0, -1); },
       12, "Error: Incorrect parameter.  result is NULL\n"},
      {"string, buffer size", [&] { return ZR6050EXT_GetStringMeasurement("title", text, 0, -1); }, 12,
       "Error: Incorrect parameter.  bufferSize = 0\n"},
      {"string, index", [&] { return ZR6050EXT_GetStringMeasurement("title", text, 8, -1); }, 12,
       "Error: Incorrect parameter.  indexResult = -1\n"},
      {"string, missing", [&] { return ZR6050EXT_GetStringMeasurement("valid", text, 8, 0); }, 11,
       "Error: No result for the selected parameter 'valid'\n"},
      {"string, beyond", [&] { return ZR6050EXT_GetStringMeasurement("title", text, 8, 1); }, 11,
       "Error: No element to the selected parameter 'title' for IndexResult ( starts with 0 ) set to 1 "
       "with number of result being 1\n"},
      {"int, null name", [&] { return ZR6050EXT_GetIntMeasurement(nullptr, nullptr, -1); }, 12,
       "Error: Incorrect parameter.  measurementName is NULL\n"},
      {"int, index", [&] { return ZR6050EXT_GetIntMeasurement("valid", nullptr, -1); }, 12,
       "Error: Incorrect parameter. indexResult = -1\n"},
      {"int, null result", [&] { return ZR6050EXT_GetIntMeasurement("valid", nullptr, 0); }, 12,
       "Error: Incorrect parameter.  result is NULL\n"},
      {"int, missing", [&] { return ZR6050EXT_GetIntMeasurement("title", &i, 0); }, 11,
       "Error: No result for the selected parameter 'title'\n"},
      {"int, beyond", [&] { return ZR6050EXT_GetIntMeasurement("valid", &i, 2); }, 11,
       "Error: No element to the selected parameter 'valid' for IndexResult ( starts with 0 ) set to 2 "
       "with number of result being 2\n"},
      {"vector, null name", [&] { return ZR6050EXT_GetVectorMeasurement(nullptr, nullptr, 0, nullptr, -1); },
       12, "Error: Incorrect parameter. measurementName is NULL\n"},
      {"vector, index", [&] { return ZR6050EXT_GetVectorMeasurement("evmData", nullptr, 0, nullptr, -1); },
       12, "Error: Incorrect parameter. indexResult is -1\n"},
      {"vector, data size", [&] { return ZR6050EXT_GetVectorMeasurement("evmData", nullptr, 0, nullptr, 0); },
       12, "Error: Incorrect parameter. dataSize is NULL\n"},
      {"vector, length", [&] { return ZR6050EXT_GetVectorMeasurement("evmData", nullptr, 0, &size, 0); },
       12, "Error: Incorrect parameter. bufferLength must be larger than 0\n"},
      {"vector, values", [&] { return ZR6050EXT_GetVectorMeasurement("evmData", nullptr, 4, &size, 0); },
       12, "Error: Incorrect parameter. values is null\n"},
      {"vector, missing", [&] { return ZR6050EXT_GetVectorMeasurement("valid", d, 4, &size, 0); }, 11,
       "Error: No result for the selected parameter 'valid'\n"},
      {"vector, beyond", [&] { return ZR6050EXT_GetVectorMeasurement("evmData", d, 4, &size, 2); }, 11,
       "Error: No element to the selected parameter 'evmData' for IndexResult ( starts with 0 ) set to "
       "2 with number of analysis performed being 2\n"},
      {"complex, null name",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement(nullptr, nullptr, nullptr, 0, nullptr, -1); }, 12,
       "Error: Incorrect parameter. measurementName is NULL\n"},
      {"complex, index",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", nullptr, nullptr, 0, nullptr, -1); },
       12, "Error: Incorrect parameter. indexResult is -1\n"},
      {"complex, data size",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", nullptr, nullptr, 0, nullptr, 0); }, 12,
       "Error: Incorrect parameter. dataSize is NULL\n"},
      {"complex, length",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", nullptr, nullptr, 0, &size, 0); }, 12,
       "Error: parameter bufferLength must be larger than 0\n"},
      {"complex, real buffer",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", nullptr, nullptr, 4, &size, 0); }, 12,
       "Error: parameter bufferReal is null\n"},
      {"complex, imag buffer",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", d, nullptr, 4, &size, 0); }, 12,
       "Error: parameter bufferImag is null\n"},
      {"complex, missing", [&] { return ZR6050EXT_GetComplexVectorMeasurement("title", d, e, 4, &size, 0); },
       11, "Error: No result for the selected parameter 'title'\n"},
      {"complex, beyond", [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", d, e, 4, &size, 2); },
       11,
       "Error: No element to the selected parameter 'hhEst' for IndexResult ( starts with 0 ) set to 2 "
       "with number of analysis performed being 2\n"},
      {"complex, beyond imaginary list",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement("hhEst", d, e, 4, &size, 1); }, 11,
       "Error: No imag portion of result to the selected parameter 'hhEst' for IndexResult ( starts "
       "with 0 ) set to 1 with number of analysis performed being 2\n"},
      {"double, null name", [&] { return ZR6050EXT_GetDoubleMeasurements(nullptr, d, d + 1, d + 2); }, 12,
       "Error: Incorrect parameter. measurementName is NULL\n"},
      {"double, null average", [&] { return ZR6050EXT_GetDoubleMeasurements("evmData", nullptr, d, e); },
       12, "Error: Incorrect parameter. average is NULL\n"},
      {"double, null maximum", [&] { return ZR6050EXT_GetDoubleMeasurements("evmData", d, e, nullptr); },
       12, "Error: Incorrect parameter. maximum is NULL\n"},
      {"double, missing", [&] { return ZR6050EXT_GetDoubleMeasurements("valid", d, d + 1, d + 2); }, 11,
       "Error: No result for the selected parameter 'valid'\n"},
  };
  // std::function lets getters with different signatures share one loop, and each call runs only
  // here, after the whole table is built. LastErrorCode must match the returned status.
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(LastMessage(), c.message) << c.what;
    EXPECT_EQ(zr6050ext::LastErrorCode(), c.code) << c.what;
  }
}

// A failed getter writes zeros to its outputs rather than leaving the caller's 5s. This covers all
// three doubles for a missing name, and dataSize for index 7, which lies past evmData's two sets.
TEST_F(RetrievalTest, FailedGettersLeaveCountsAtZero) {
  double average = 5, minimum = 5, maximum = 5;
  EXPECT_EQ(ZR6050EXT_GetDoubleMeasurements("nope", &average, &minimum, &maximum), 11);
  EXPECT_EQ((std::vector<double>{average, minimum, maximum}), (std::vector<double>{0, 0, 0}));
  double values[2];
  int dataSize = 5;
  EXPECT_EQ(ZR6050EXT_GetVectorMeasurement("evmData", values, 2, &dataSize, 7), 11);
  EXPECT_EQ(dataSize, 0);
}

// The error state reflects only the latest call: a successful count right after a failure empties
// the message and resets the code to 0.
TEST_F(RetrievalTest, SuccessClearsThePreviousError) {
  int n = 0;
  ASSERT_EQ(ZR6050EXT_GetNumberOfResultSet("nope", &n), 11);
  ASSERT_EQ(ZR6050EXT_GetNumberOfResultSet("evmData", &n), 0);
  EXPECT_EQ(LastMessage(), "");
  EXPECT_EQ(zr6050ext::LastErrorCode(), 0);
}

// Averages element by element across result sets, using the name's kind. y is power dB, so element
// 0 is PowerMeanDb of -10 and -20 (≈ -12.60), and element 2, which is -30 in both sets, stays -30.
TEST_F(RetrievalTest, VectorAverageIsElementWiseInTheLinearDomain) {
  FileRealSets("y", {{-10.0, -20.0, -30.0}, {-20.0, -40.0, -30.0}});
  double out[5] = {7, 7, 7, 7, 7};
  ASSERT_EQ(zr6050ext::AverageVectorMeasurement("y", out, 5), 0) << LastMessage();
  EXPECT_NEAR(out[0], PowerMeanDb({-10.0, -20.0}), 1e-9);
  EXPECT_NEAR(out[1], PowerMeanDb({-20.0, -40.0}), 1e-9);
  EXPECT_NEAR(out[2], -30.0, 1e-9);
  EXPECT_EQ(out[3], 0.0) << "beyond the elements of result set 0 the average is 0";
  EXPECT_EQ(out[4], 0.0);

  double arithmetic[2];
  // hhEst is averaged arithmetically over the real parts of its two sets: (1+3)/2 = 2 and (2+4)/2
  // = 3.
  ASSERT_EQ(zr6050ext::AverageVectorMeasurement("hhEst", arithmetic, 2), 0);
  EXPECT_EQ(arithmetic[0], 2.0);
  EXPECT_EQ(arithmetic[1], 3.0);
}

TEST_F(RetrievalTest, ShorterResultSetReusesTheTailOfTheSetBefore) {
  // Set 1 has one element: elements 1 and 2 of the working copy still hold
  // set 0's values, so they count twice.
  FileRealSets("freqErr", {{10.0, 20.0, 30.0}, {40.0}, {70.0, 80.0, 90.0}});
  // Worked through: element 0 is (10+40+70)/3 = 40, element 1 is (20+20+80)/3 = 40, and element 2
  // is (30+30+90)/3 = 50.
  double out[3];
  ASSERT_EQ(zr6050ext::AverageVectorMeasurement("freqErr", out, 3), 0);
  EXPECT_EQ((std::vector<double>(out, out + 3)), (std::vector<double>{40.0, 40.0, 50.0}));

  double narrow[2];
  // A narrower output only drops element 2, and elements 0 and 1 stay at 40.
  ASSERT_EQ(zr6050ext::AverageVectorMeasurement("freqErr", narrow, 2), 0);
  EXPECT_EQ((std::vector<double>(narrow, narrow + 2)), (std::vector<double>{40.0, 40.0}));
}

// Checks run size first, then out, then name. A missing name reports zero analyses performed,
// while names filed only as int or string report the result as unavailable at index 0, with the
// name padded before the colon.
TEST_F(RetrievalTest, VectorAverageRefusals) {
  double out[2] = {5, 5};
  struct Case {
    const char* name;
    double* out;
    int size;
    int code;
    const char* message;
  } cases[] = {
      {"evmData", out, 0, 12, "Error: average size has to be greater than 0\n"},
      {"evmData", nullptr, 2, 12, "Error: Incorrect parameter. out is NULL\n"},
      {nullptr, out, 2, 12, "Error: Incorrect parameter '(null)'\n"},
      {"nope", out, 2, 11,
       "Error: No element to the selected parameter 'nope' for IndexResult ( starts with 0 ) set to 0 "
       "with number of analysis performed being 0\n"},
      {"valid", out, 2, 11, "Error: valid               : result not available at index 0\n"},
      {"title", out, 2, 11, "Error: title               : result not available at index 0\n"},
  };
  // out is shared by every case, so only its final state is checked after the loop, once the last
  // refused call has returned 11.
  for (const Case& c : cases) {
    EXPECT_EQ(zr6050ext::AverageVectorMeasurement(c.name, c.out, c.size), c.code) << c.message;
    EXPECT_EQ(LastMessage(), c.message);
  }
  EXPECT_EQ(out[0], 0.0) << "outputs are zeroed before the failure";
}

}  // namespace
