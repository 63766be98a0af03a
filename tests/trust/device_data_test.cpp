/*
 * Pins the JSON form of the device record and the copy that `cloneData` makes of it. Encoding is
 * compared byte for byte, while reading is lenient about member names and strict about syntax and
 * types. An optional list that was never filled must stay distinct from an emptied one on both
 * paths.
 */
#include <gtest/gtest.h>

#include "trust/device_data.h"

using namespace kolibrant;

namespace {

// `Saved` stays unset to give null. The key bytes FB FF encode to "+/8=", which covers both
// special base64 characters and the padding; the three certificate bytes need none.
deviceData fixedRecord() {
  deviceData d;
  d.Version = 1;
  d.Name = "Anna <PC> & co";
  d.BindIP = "127.0.0.2";
  d.Enabled = true;
  d.View = "real";
  d.Cert = {0x30, 0x82, 0x01};
  d.Key = {0xFB, 0xFF};
  d.Helpers = std::vector<trustedHelper>{{"ab", "Bob", "ab", true}};
  return d;
}

}  // namespace

TEST(DeviceData, EncodesCompactlyInFieldOrder) {
  EXPECT_EQ(encodeDeviceData(fixedRecord()),
            R"({"Version":1,"Name":"Anna \u003cPC\u003e \u0026 co","BindIP":"127.0.0.2","Enabled":true,)"
            R"("Startup":false,"View":"real","Cert":"MIIB","Key":"+/8=","Helpers":[{"ID":"ab","Name":"Bob",)"
            R"("Digest":"ab","Control":true}],"Saved":null})");

  // A default record shows what is left out: an empty `View` disappears, while other empty members
  // are written. An emplaced list without elements gives [] instead of null.
  deviceData d;
  d.Helpers.emplace();
  Bytes fingerprint;
  for (std::uint8_t i = 0; i < 32; ++i) fingerprint.push_back(i);
  d.Saved = std::vector<savedDevice>{
      {"KL-000102030405060708090A0B", "Kantoor", "10.0.0.5:44993", fingerprint, std::string(32, 'A')}};
  EXPECT_EQ(encodeDeviceData(d),
            R"({"Version":0,"Name":"","BindIP":"","Enabled":false,"Startup":false,"Cert":"","Key":"",)"
            R"("Helpers":[],"Saved":[{"ID":"KL-000102030405060708090A0B","Name":"Kantoor",)"
            R"("Address":"10.0.0.5:44993","Fingerprint":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",)"
            R"("Token":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}]})");
}

TEST(DeviceData, RoundTripKeepsNeverFilledApartFromEmptied) {
  deviceData d = fixedRecord();
  auto back = decodeDeviceData(encodeDeviceData(d));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, d);
  EXPECT_FALSE(back->Saved.has_value());

  // Clearing the vector leaves the optional engaged, so the copy must have a list of size zero,
  // not none.
  d.Helpers->clear();
  deviceData copy = cloneData(d);
  ASSERT_TRUE(copy.Helpers.has_value());
  EXPECT_TRUE(copy.Helpers->empty());
  EXPECT_FALSE(copy.Saved.has_value());
  EXPECT_EQ(copy, d);
}

TEST(DeviceData, ReadsMemberNamesInAnyCaseAndIgnoresUnknownOnes) {
  auto d = decodeDeviceData(
      R"({"version":1,"NAME":"x","bindip":"127.0.0.1","eNaBlEd":true,"Unknown":{"deep":[1,{"a":null}]},)"
      R"("helpers":[{"id":"a","digest":"a","CONTROL":true,"extra":5},null],"saved":[],"Cert":null})");
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->Version, 1);
  EXPECT_EQ(d->Name, "x");
  EXPECT_EQ(d->BindIP, "127.0.0.1");
  EXPECT_TRUE(d->Enabled);
  EXPECT_FALSE(d->Startup);
  EXPECT_TRUE(d->Cert.empty());
  ASSERT_TRUE(d->Helpers);
  ASSERT_EQ(d->Helpers->size(), 2u);
  EXPECT_EQ((*d->Helpers)[0], (trustedHelper{"a", "", "a", true}));
  // A null element is not skipped: it takes its place in the list as a default helper.
  EXPECT_EQ((*d->Helpers)[1], trustedHelper{});
  ASSERT_TRUE(d->Saved);
  EXPECT_TRUE(d->Saved->empty());
}

TEST(DeviceData, AnySyntaxOrTypeErrorFailsTheWholeRead) {
  // Covers broken syntax, a wrong top-level type, wrong member types at both levels, and base64
  // that is malformed or lacks its padding ("+/8").
  const char* bad[] = {
      "",
      "not json",
      R"({"Version":1)",
      "[]",
      R"("text")",
      R"({"Version":"1"})",
      R"({"Version":1.5})",
      R"({"Enabled":"yes"})",
      R"({"Name":7})",
      R"({"Cert":"***"})",
      R"({"Key":"+/8"})",
      R"({"Helpers":{}})",
      R"({"Helpers":[1]})",
      R"({"Helpers":[{"Control":"true"}]})",
      R"({"Saved":[{"Fingerprint":5}]})",
      R"({"Saved":[{"Token":false}]})",
  };
  for (const char* text : bad) EXPECT_FALSE(decodeDeviceData(text)) << text;
}

TEST(DeviceData, CloneSharesNothingAndNormalisesLikeTheFile) {
  deviceData d = fixedRecord();
  deviceData copy = cloneData(d);
  // Changes a nested string and a byte vector in the copy; shared storage would show up in `d`.
  copy.Helpers->front().Name = "changed";
  copy.Cert.push_back(1);
  EXPECT_EQ(d.Helpers->front().Name, "Bob");
  EXPECT_EQ(d.Cert.size(), 3u);

  // FF cannot occur in UTF-8 and becomes U+FFFD. The literal is split because a hex escape would
  // otherwise take the b as another digit.
  d.Name = "a\xFF" "b";
  EXPECT_EQ(cloneData(d).Name, "a\uFFFD" "b");
}
