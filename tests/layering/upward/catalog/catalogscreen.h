// The catalog side of the layering check's broken example.
#pragma once
