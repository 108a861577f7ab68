<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>バージョン</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>デフォルト</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>カスタム</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>画像</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>領域</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>グラデーションレベル</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>係数</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>ストロークの許容値</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>仕上げ</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>レリーフ</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>ストロークの鮮やかさ</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>シード</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>ストローク</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>ストロークの太さ</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>ストロークの長さ</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>ストロークの最小長</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>毛の太さ</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>毛の密度</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>ストロークの広がり</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>抽象</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>ストロークの色相</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>ストロークの彩度</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>ストロークの輝度</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>変形量</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>変形の細かさ</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>変形のランダム値</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>プリセット</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>製品のウェブページを開く</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>%1 について</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. 無断転載を禁じます。</translation>
    </message>
</context>
</TS>
