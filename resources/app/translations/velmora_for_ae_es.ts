<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>versión</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>Predeterminado</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personalizado</translation>
    </message>
</context>
<context>
    <name>VelmoraVideo</name>
    <message>
        <source>Image</source>
        <translation>Imagen</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Región</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Nivel de gradiente</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Factor</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Tolerancia del trazo</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Acabado</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relieve</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Viveza del trazo</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Semilla</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Pinceladas</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Grosor del trazo</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Longitud del trazo</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Longitud mín. del trazo</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Grosor de las cerdas</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Densidad de las cerdas</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Dispersión del trazo</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Abstracto</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Tono del trazo</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Saturación del trazo</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Luminancia del trazo</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Cantidad de deformación</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Detalle de deformación</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Azar de deformación</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Ajuste preestablecido</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Visitar la página web del producto</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Acerca de %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Todos los derechos reservados.</translation>
    </message>
</context>
</TS>
