/*
 * Builds the strings that name a dataset and lay out its summary, with no window involved.
 * Overloads for table and query supply the parts that differ, so one template can read either
 * component into a TSummaryFigures record. SummaryLines then formats that record without touching
 * the dataset again, so errors from the getters arise before any line is made. EscapeControls
 * stands apart: it walks raw bytes and uses the UTF-8 decoder here to tell printable text from
 * controls and broken sequences.
 */
#include <kestrel/components/KesText.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/toolkit/KesRoutines.h>

namespace kes {

namespace {

// Writes the highest digit first: with two digits the shift runs 4, 0, so 0x1b gives "1b". Bits
// above the requested digits are dropped.
void AppendHex(std::string& Out, const char* Prefix, unsigned Value, int Digits) {
  static const char kHex[] = "0123456789abcdef";
  Out += Prefix;
  for (int shift = (Digits - 1) * 4; shift >= 0; shift -= 4) Out += kHex[(Value >> shift) & 0xf];
}

// Length of the well-formed UTF-8 sequence at Text[I], or 0.
std::size_t Utf8Length(std::string_view Text, std::size_t I, unsigned& CodePoint) {
  // The cast matters where char is signed: a byte from 0x80 up would otherwise become a huge
  // unsigned number and match no range below.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned lead = b(I);
  std::size_t n;
  unsigned min;
  if (lead >= 0xc2 && lead <= 0xdf) {
    n = 2;
    CodePoint = lead & 0x1f;
    min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    n = 3;
    CodePoint = lead & 0x0f;
    min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    n = 4;
    CodePoint = lead & 0x07;
    min = 0x10000;
  } else
    return 0;
  // Checked before the loop, so that a sequence cut off by the end of the text is never read past
  // it.
  if (I + n > Text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(I + k) & 0xc0) != 0x80) return 0;
    // Each continuation byte adds six bits: c3 a9 starts as 3 and becomes (3 << 6) | 0x29 = 0xe9.
    CodePoint = (CodePoint << 6) | (b(I + k) & 0x3f);
  }
  // Rejects code points written longer than needed (e0 80 80 gives 0, below 0x800), surrogates,
  // and values past the Unicode range (f4 90 80 80 gives 0x110000).
  if (CodePoint < min || CodePoint > 0x10ffff || (CodePoint >= 0xd800 && CodePoint <= 0xdfff))
    return 0;
  return n;
}

// The label before the formatted number ("Mean: -.500")...
std::string Figure(const char* Label, const std::optional<double>& Value) {
  return std::string(Label) + (Value ? FormatFloat("#.000", *Value) : std::string(UndefinedText));
}
// ...or as the pattern's leading words, as the window has always written
// these five; the sign goes after the words either way.
std::string PatternFigure(const char* Label, const std::optional<double>& Value) {
  if (!Value) return std::string(Label) + UndefinedText;
  return FormatFloat(std::string(Label) + "#.000", *Value);
}

template <class TStats> TSummaryFigures FiguresOf(TStats& Stats) {
  TSummaryFigures f;
  // Taken first, so a query without SQL lines fails before any getter runs.
  f.Heading = SummaryHeading(Stats);
  f.Field = Stats.StatFieldName();
  f.Count = Stats.GetdsDataCount();
  f.Mean = Stats.GetdsMean();
  f.Minimum = Stats.dsMinimum;
  f.Maximum = Stats.dsMaximum;
  f.Mode = Stats.GetdsMode();
  f.Median = Stats.GetdsMedian();
  f.Total = Stats.GetdsTotal();
  f.CoeffVariation = Stats.GetdsCoeffVariation();
  f.Range = Stats.GetdsRange();
  f.Variance = Stats.GetdsVariance();
  f.StdDev = Stats.GetdsStdDev();
  f.Skew = Stats.GetdsSkew();
  f.SkewSign = Stats.GetdsSkewSign();
  f.Kurtosis = Stats.GetdsKurtosis();
  return f;
}

} // namespace

std::string TableDataName(const std::string& TableName) { return ExtractFileName(TableName); }

// The cut goes by count and does not parse the SQL: "SELECT id FROM sales" gives "M sales".
std::string QueryDataName(const TStringList& Sql) { return deleteStr(Sql[0], 1, 13); }

std::string DataName(const TKestrelTable& Table) { return TableDataName(Table.TableName()); }
std::string DataName(const TKestrelQuery& Query) { return QueryDataName(Query.SQL()); }

std::string SummaryHeading(const TKestrelTable& Table) { return "Table: " + Table.TableName(); }
std::string SummaryHeading(const TKestrelQuery& Query) {
  return "Dataset Query: " + Query.SQL()[0];
}

std::string TooFewValuesText(const std::string& Field, const std::string& Source, long long Records,
                             long long Nulls) {
  auto count = [](long long N, const char* One, const char* Many) {
    return std::to_string(N) + " " + (N == 1 ? One : Many);
  };
  // Zero records must be tested first, since Nulls == Records holds there too. With 3 records and
  // 2 nulls the last branch gives "3 records read, 2 null, 1 value".
  std::string read;
  if (Records == 0)
    read = "no records read";
  else if (Nulls == Records)
    read = count(Records, "record", "records") + " read, " +
        (Records == 1 ? std::string("and it is null") : "all " + std::to_string(Nulls) + " null");
  else
    read = count(Records, "record", "records") + " read, " +
        (Nulls > 0 ? std::to_string(Nulls) + " null, " : std::string()) +
        count(Records - Nulls, "value", "values");
  return "Field '" + Field + "' of " + Source + ": " + read +
      ": a summary needs at least two values.";
}

std::vector<std::string> SummaryLines(const TSummaryFigures& F) {
  return {
      F.Heading,
      "Field Analyzed: " + F.Field,
      "Record Count: " + (F.Count ? IntToStr(*F.Count) : std::string(UndefinedText)),
      Figure("Mean: ", F.Mean),
      Figure("Minimum: ", F.Minimum),
      Figure("Maximum: ", F.Maximum),
      Figure("Mode: ", F.Mode),
      Figure("Median: ", F.Median),
      Figure("Total: ", F.Total),
      Figure("Coeff of Variation: ", F.CoeffVariation),
      PatternFigure("Range: ", F.Range),
      PatternFigure("Variance: ", F.Variance),
      PatternFigure("Standard Deviation: ", F.StdDev),
      F.Skew ? PatternFigure("Skewness: ", F.Skew) + " " + F.SkewSign
             : PatternFigure("Skewness: ", F.Skew),
      PatternFigure("Kurtosis: ", F.Kurtosis),
  };
}

TSummaryFigures SummarizedFigures(TKestrelTable& Table) { return FiguresOf(Table); }
TSummaryFigures SummarizedFigures(TKestrelQuery& Query) { return FiguresOf(Query); }

std::string EscapeControls(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (c < 0x20 || c == 0x7f) {
      AppendHex(out, "\\x", c, 2);
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      unsigned cp = 0;
      const std::size_t n = Utf8Length(Text, i, cp);
      // Only the one bad byte is consumed, so what follows is decoded afresh: c3 41 gives "\xc3"
      // and then "A".
      if (n == 0) {
        AppendHex(out, "\\x", c, 2);
        ++i;
      } else if (cp >= 0x80 && cp <= 0x9f) {
        AppendHex(out, "\\u", cp, 4);
        i += n;
      } else {
        out.append(Text.substr(i, n));
        i += n;
      }
    }
  }
  return out;
}

} // namespace kes
