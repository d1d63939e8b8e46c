<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Not a real translation: it changes one menu title, so a test can tell it was loaded. -->
<TS version="2.1" language="eo">
<context>
    <name>wexley::CMainFrame</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Translated File</translation>
    </message>
</context>
</TS>
