#include <Services/Preferences.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Preferences, ValuesKeepTheirTypeAcrossAReload)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.json");
    {
        Preferences prefs(file);
        prefs.setValue("flag", true);
        prefs.setValue("count", 42);
        prefs.setValue("ratio", 0.5);
        prefs.setValue("name", "zelto");
        prefs.setValue("paths", QStringList{"/a", "/b"});
        prefs.setValue("map", QVariantMap{{"k", 1}});
        prefs.setValue("key/with/slashes", "kept");
    }
    Preferences reloaded(file);
    EXPECT_EQ(reloaded.value("flag").typeId(), QMetaType::Bool);
    EXPECT_TRUE(reloaded.boolValue("flag"));
    EXPECT_EQ(reloaded.intValue("count"), 42);
    EXPECT_NE(reloaded.value("count").typeId(), QMetaType::Double);
    EXPECT_EQ(reloaded.value("ratio").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(reloaded.doubleValue("ratio"), 0.5);
    EXPECT_EQ(reloaded.stringValue("name"), "zelto");
    EXPECT_EQ(reloaded.stringList("paths"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(reloaded.value("map").toMap().value("k").toInt(), 1);
    EXPECT_EQ(reloaded.stringValue("key/with/slashes"), "kept");
}

TEST(Preferences, ChangedFiresOncePerWriteAndOnlyForRealRemovals)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath("prefs.json"));
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setValue("a", 1);
    prefs.setValue("a", 2);
    prefs.remove("a");
    prefs.remove("missing");
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "a");
}

TEST(Preferences, ACorruptFileReadsAsEmpty)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("prefs.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ not json");
    f.close();
    Preferences prefs(file);
    EXPECT_FALSE(prefs.contains("anything"));
    EXPECT_EQ(prefs.stringValue("anything", "fallback"), "fallback");
}
