<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>AboutDlg</name>
    <message>
        <source>version</source>
        <translation>versão</translation>
    </message>
</context>
<context>
    <name>Preset</name>
    <message>
        <source>Default</source>
        <translation>Padrão</translation>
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
        <translation>Imagem</translation>
    </message>
    <message>
        <source>Region</source>
        <translation>Região</translation>
    </message>
    <message>
        <source>Gradient level</source>
        <translation>Nível do gradiente</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>Fator</translation>
    </message>
    <message>
        <source>Tolerance stroke</source>
        <translation>Tolerância do traço</translation>
    </message>
    <message>
        <source>Finishing</source>
        <translation>Acabamento</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relevo</translation>
    </message>
    <message>
        <source>Vivid stroke</source>
        <translation>Vivacidade do traço</translation>
    </message>
    <message>
        <source>Seed</source>
        <translation>Semente</translation>
    </message>
    <message>
        <source>Strokes</source>
        <translation>Pinceladas</translation>
    </message>
    <message>
        <source>Thickness stroke</source>
        <translation>Espessura do traço</translation>
    </message>
    <message>
        <source>Length stroke</source>
        <translation>Comprimento do traço</translation>
    </message>
    <message>
        <source>Min length stroke</source>
        <translation>Comprimento mín. do traço</translation>
    </message>
    <message>
        <source>Thickness hair</source>
        <translation>Espessura das cerdas</translation>
    </message>
    <message>
        <source>Density hair</source>
        <translation>Densidade das cerdas</translation>
    </message>
    <message>
        <source>Spread stroke</source>
        <translation>Dispersão do traço</translation>
    </message>
    <message>
        <source>Abstract</source>
        <translation>Abstrato</translation>
    </message>
    <message>
        <source>Stroke hue</source>
        <translation>Matiz do traço</translation>
    </message>
    <message>
        <source>Stroke saturation</source>
        <translation>Saturação do traço</translation>
    </message>
    <message>
        <source>Stroke luminance</source>
        <translation>Luminância do traço</translation>
    </message>
    <message>
        <source>Deformation amount</source>
        <translation>Intensidade da deformação</translation>
    </message>
    <message>
        <source>Deformation detail</source>
        <translation>Detalhe da deformação</translation>
    </message>
    <message>
        <source>Deformation random</source>
        <translation>Aleatoriedade da deformação</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Predefinição</translation>
    </message>
</context>
<context>
    <name>VideoAbout0</name>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Idioma</translation>
    </message>
    <message>
        <source>Visit the product&apos;s web page</source>
        <translation>Visitar a página web do produto</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Sobre o %1</translation>
    </message>
    <message>
        <source>Copyright © %1 %2. All rights reserved.</source>
        <translation>Copyright © %1 %2. Todos os direitos reservados.</translation>
    </message>
</context>
</TS>
