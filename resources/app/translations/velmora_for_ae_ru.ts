<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>версия</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Пользовательский</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>Изображение</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Область</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Уровень градиента</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Коэффициент</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Допуск мазка</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Доработка</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Рельеф</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Яркость мазка</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Зерно</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Мазки</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Толщина мазка</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Длина мазка</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Мин. длина мазка</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Толщина ворса</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Плотность ворса</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Разброс мазка</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Абстракция</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Оттенок мазка</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Насыщенность мазка</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Светлота мазка</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Сила деформации</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Детализация деформации</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Случайность деформации</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Набор настроек</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Открыть веб-страницу продукта</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>О программе %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Все права защищены.</translation>
    </message>
</context>
</TS>
