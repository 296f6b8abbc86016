#pragma once

// Makes the launcher's scene components available to templates and scene descriptions, by their
// class names. Reference fields are object paths from the root of their tree (ObjectLinks).
//   "AnimatedButton": "interactable", "transition", "size", "siblingIndex", "pos"; "container".
//   "HyperlinkText": the graphic's fields, "fontSize", "alignment", "text" (the markup).
//   "UserPrivateController", "InitUpdateController" ("popupCanvas", "popupRaycaster" besides the
//   dialog's elements), "DownloadExpansion": their element references by field name.
//   "OpenAssetsController": "param1", "param2", "contentLayout" (an object tree); "canvas",
//   "canvasScaler", "downloadCamera", "downloadExpansion".
//   "Extractor"; "AssetsController": "interval"; "extractor", "bgRawImage", "progressPanelObj",
//   "progressImage", "progressLabelText", "percentText", "sizeText", "fullScreenButton".
// Registering again replaces the registrations.
void RegisterLauncherComponentTypes();
