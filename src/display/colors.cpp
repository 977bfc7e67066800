// Placeholder: the colour tables come with the display work.
