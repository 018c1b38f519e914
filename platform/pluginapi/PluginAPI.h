// The host <-> filter plug-in interface: records, procs, suites and result codes.
// Plain C ABI so that the host program and the plug-in library agree on layout
// no matter which compiler built each side.
#ifndef TESSERLACE_PLUGINAPI_H
#define TESSERLACE_PLUGINAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The widths are part of the binary contract. OSErr holds 16 bits and SPErr 32, so a suite result
// must not be kept in an OSErr.
typedef int16_t OSErr;
typedef int32_t SPErr;
typedef uint8_t Boolean;
// 1.0 is 65536 here, so 72 is stored as 72 * 65536 = 4718592; shifting right by 16 drops the
// fraction.
typedef int32_t Fixed;     // 16.16 fixed point
typedef char* Ptr;
typedef uint32_t OSType;   // four-character code, first character most significant
typedef unsigned char Str255[256];  // length-prefixed

// Top comes before left, so a positional initializer reads top, left, bottom, right. The right and
// bottom edges lie outside: left 2 and right 5 make a width of 3.
typedef struct Rect { int16_t top, left, bottom, right; } Rect;
typedef struct VRect { int32_t top, left, bottom, right; } VRect;
typedef struct Point { int16_t v, h; } Point;
typedef struct VPoint { int32_t v, h; } VPoint;

// ---- result codes ---------------------------------------------------------
enum {
  noErr = 0,
  memFullErr = -108,
  nilHandleErr = -109,
  userCanceledErr = -128,
  paramErr = -50,
  errMissingParameter = -1715,
  errPlugInHostInsufficient = -30900,
  filterBadParameters = -30100,
  filterBadMode = -30101,
  errReportString = -30904,
  kSPNoError = 0,
  // Needs 32 bits: cut down to an OSErr it would become 0x4E46, or 20038, and no longer compare
  // equal.
  kSPSuiteNotFoundError = 0x53244E46  // 'S!NF'
};

// ---- selectors --------------------------------------------------------------
enum {
  // The number is passed as the int16_t first argument of a PluginEntryProc, so host and plug-in
  // must share the values; renumbering breaks plug-ins already built.
  filterSelectorAbout = 0,
  filterSelectorParameters = 1,
  filterSelectorPrepare = 2,
  filterSelectorStart = 3,
  filterSelectorContinue = 4,
  filterSelectorFinish = 5
};

// ---- image modes --------------------------------------------------------------
enum {
  // The deep modes have numbers of their own: RGB is 3 at 8 bits and 11 at 16, CMYK 4 and 13. Code
  // that tests for plugInModeRGBColor alone passes over RGB48.
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
  plugInModeHSLColor = 5,
  plugInModeHSBColor = 6,
  plugInModeMultichannel = 7,
  plugInModeDuotone = 8,
  plugInModeLabColor = 9,
  plugInModeGray16 = 10,
  plugInModeRGB48 = 11,
  plugInModeLab48 = 12,
  plugInModeCMYK64 = 13
};

// Colour spaces of the colour services and the colour-space suite.
enum {
  // Not the image mode numbers: RGB is 0 here but 3 there, and CMYK 2 but 4. Map between the two
  // lists instead of casting. The -1 of the chosen space would fall outside a table indexed by
  // space.
  plugIncolorServicesRGBSpace = 0,
  plugIncolorServicesHSBSpace = 1,
  plugIncolorServicesCMYKSpace = 2,
  plugIncolorServicesLabSpace = 3,
  plugIncolorServicesGraySpace = 4,
  plugIncolorServicesHSLSpace = 5,
  plugIncolorServicesXYZSpace = 6,
  plugIncolorServicesChosenSpace = -1
};

// Play information of the descriptor parameters.
enum {
  // For playInfo. The values overlap those of recordInfo, so 1 means display here and required
  // there, and the compiler does not notice a mix-up.
  plugInDialogDontDisplay = 0,
  plugInDialogDisplay = 1,
  plugInDialogSilent = 2
};

// Record information.
enum {
  plugInDialogOptional = 0,
  plugInDialogRequired = 1,
  plugInDialogNone = 2
};

// ---- opaque host objects ------------------------------------------------------
typedef struct HostHandleRec* Handle;
// The structs behind these pointers are only declared, so a holder can pass one on but not look
// inside. The separate tags let the compiler refuse a BufferID where a Handle is due.
typedef struct HostBufferRec* BufferID;
typedef struct PIActionDescriptorRec* PIActionDescriptor;
typedef struct PIActionReferenceRec* PIActionReference;
typedef struct PIActionListRec* PIActionList;
typedef struct PIReadDescriptorRec* PIReadDescriptor;
typedef struct PIWriteDescriptorRec* PIWriteDescriptor;
typedef struct PIChannelPortRec* PIChannelPort;
typedef struct ColorSpaceRec* ColorID;

typedef uint32_t DescriptorKeyID;
typedef uint32_t DescriptorTypeID;
typedef uint32_t DescriptorClassID;
typedef uint32_t DescriptorEnumID;
typedef uint32_t DescriptorEnumTypeID;
typedef DescriptorKeyID DescriptorKeyIDArray[];

// ---- procs ----------------------------------------------------------------
typedef Boolean (*TestAbortProc)(void);
typedef void (*ProgressProc)(int32_t done, int32_t total);
// Takes no arguments because the request travels in the FilterRecord: set the rectangles and
// planes first, call, then read the data pointers again.
typedef OSErr (*AdvanceStateProc)(void);

typedef struct HandleProcs {
  int16_t handleProcsVersion;
  int16_t numHandleProcs;
  Handle (*newProc)(int32_t size);
  void (*disposeProc)(Handle h);
  int32_t (*getSizeProc)(Handle h);
  OSErr (*setSizeProc)(Handle h, int32_t newSize);
  // The Handle itself is opaque; this gives the address of its bytes. Pair each lock with
  // unlockProc and drop the pointer then.
  Ptr (*lockProc)(Handle h, Boolean moveHigh);
  void (*unlockProc)(Handle h);
  void (*recoverSpaceProc)(int32_t size);
  void (*disposeRegularHandleProc)(Handle h);
} HandleProcs;

typedef struct BufferProcs {
  int16_t bufferProcsVersion;
  int16_t numBufferProcs;
  // size is a signed 32-bit count. An image of 30000 by 30000 by 3 bytes needs 2700000000, past
  // the limit of 2147483647, so multiply in 64 bits and check before the call.
  OSErr (*allocateProc)(int32_t size, BufferID* bufferID);
  Ptr (*lockProc)(BufferID bufferID, Boolean moveHigh);
  void (*unlockProc)(BufferID bufferID);
  void (*freeProc)(BufferID bufferID);
  int32_t (*spaceProc)(void);
} BufferProcs;

// Colour services: one call, the selector says what it does.
enum {
  plugIncolorServicesChooseColor = 0,
  plugIncolorServicesConvertColor = 1,
  plugIncolorServicesSamplePoint = 2,
  plugIncolorServicesGetSpecialColor = 3
};

typedef struct ColorServicesInfo {
  int32_t infoSize;
  int16_t selector;
  int16_t sourceSpace;
  int16_t resultSpace;
  Boolean resultGamutInfoValid;
  Boolean resultInGamut;
  void* reservedSourceSpaceInfo;
  void* reservedResultSpaceInfo;
  // The same four slots carry the colour in and the result out, so copy the source first if it is
  // needed later.
  int16_t colorComponents[4];
  void* reserved;
  // selector decides which member is in use; reading another one takes pointer bits for a number
  // or the reverse.
  union {
    Str255* pickerPrompt;
    Point* globalSamplePoint;
    int32_t specialColorID;
  } selectorParameter;
} ColorServicesInfo;

typedef OSErr (*ColorServicesProc)(ColorServicesInfo* info);

// Pixel memory as the channel readers write it.
typedef struct PixelMemoryDesc {
  void* data;
  // Strides are in bits, not bytes. Tightly packed 8-bit RGB, 100 pixels wide, has colBits 24 and
  // rowBits 2400, and its third component starts at bitOffset 16. Sample (x, y) lies at bitOffset
  // + y * rowBits + x * colBits.
  int32_t rowBits;
  int32_t colBits;
  int32_t bitOffset;
  int32_t depth;
} PixelMemoryDesc;

typedef struct PSScaling {
  VRect sourceRect;
  VRect destinationRect;
} PSScaling;

typedef struct ChannelPortProcs {
  int16_t channelPortProcsVersion;
  int16_t numChannelPortProcs;
  OSErr (*readPixelsProc)(PIChannelPort port, const PSScaling* scaling, const VRect* writeRect,
                          const PixelMemoryDesc* destination, VRect* wroteRect);
  OSErr (*writeBasePixelsProc)(PIChannelPort port, const VRect* writeRect, const PixelMemoryDesc* source);
  OSErr (*readPortForWritePortProc)(PIChannelPort* readPort, PIChannelPort writePort);
} ChannelPortProcs;

// Document description: channels and layers of the open document.
typedef struct ReadChannelDesc {
  int32_t minVersion;
  int32_t maxVersion;
  // Channels form a singly linked list; follow next until it is null.
  struct ReadChannelDesc* next;
  PIChannelPort port;
  VRect bounds;
  int32_t depth;
  VPoint tileSize;
  VPoint tileOrigin;
  Boolean target;
  Boolean shown;
  int16_t channelType;
  void* contextInfo;
  const char* name;
} ReadChannelDesc;

typedef struct ReadLayerDesc {
  int32_t minVersion;
  int32_t maxVersion;
  struct ReadLayerDesc* next;
  ReadChannelDesc* compositeChannelsList;
  ReadChannelDesc* transparency;
  ReadChannelDesc* layerMask;
  int32_t sheetID;
  const char* name;  // zero-terminated UTF-8
} ReadLayerDesc;

typedef struct ReadImageDocumentDesc {
  int32_t minVersion;
  int32_t maxVersion;
  int32_t imageMode;
  int32_t depth;
  VRect bounds;
  Fixed hResolution;
  Fixed vResolution;
  ReadChannelDesc* mergedCompositeChannels;
  ReadChannelDesc* mergedTransparency;
  ReadChannelDesc* targetCompositeChannels;
  ReadChannelDesc* targetTransparency;
  ReadChannelDesc* targetLayerMask;
  ReadChannelDesc* selection;
  ReadChannelDesc* alphaChannels;
  ReadLayerDesc* layersDescriptor;
} ReadImageDocumentDesc;

// Properties: signature '8BIM', keys such as 'nupa', 'wkpa', 'path'.
typedef OSErr (*GetPropertyProc)(OSType signature, OSType key, int32_t index,
                                 intptr_t* simpleProperty, Handle* complexProperty);
typedef OSErr (*SetPropertyProc)(OSType signature, OSType key, int32_t index,
                                 intptr_t simpleProperty, Handle complexProperty);

typedef struct PropertyProcs {
  int16_t propertyProcsVersion;
  int16_t numPropertyProcs;
  // PIGetWorkPathIndex tests both the table and this pointer, so it copes with a host that leaves
  // either null.
  GetPropertyProc getPropertyProc;
  SetPropertyProc setPropertyProc;
} PropertyProcs;

// Scripting: the descriptor of a recorded action.
typedef struct ReadDescriptorProcs {
  int16_t readDescriptorProcsVersion;
  int16_t numReadDescriptorProcs;
  PIReadDescriptor (*openReadDescriptorProc)(Handle descriptor, DescriptorKeyID* keyArray);
  OSErr (*closeReadDescriptorProc)(PIReadDescriptor desc);
  // Steps to the next key and gives false at the end. The get procs below take no key: they read
  // the value of the key last delivered here, so this must come first.
  Boolean (*getKeyProc)(PIReadDescriptor desc, DescriptorKeyID* key, DescriptorTypeID* type, int32_t* flags);
  OSErr (*getIntegerProc)(PIReadDescriptor desc, int32_t* value);
  OSErr (*getFloatProc)(PIReadDescriptor desc, double* value);
  OSErr (*getUnitFloatProc)(PIReadDescriptor desc, DescriptorKeyID* unit, double* value);
  OSErr (*getBooleanProc)(PIReadDescriptor desc, Boolean* value);
  OSErr (*getTextProc)(PIReadDescriptor desc, Handle* text);
  OSErr (*getEnumeratedProc)(PIReadDescriptor desc, DescriptorEnumID* value);
} ReadDescriptorProcs;

typedef struct WriteDescriptorProcs {
  int16_t writeDescriptorProcsVersion;
  int16_t numWriteDescriptorProcs;
  // The write order is open, any number of puts, then close, which is the step that hands out the
  // finished descriptor as a Handle.
  PIWriteDescriptor (*openWriteDescriptorProc)(void);
  OSErr (*closeWriteDescriptorProc)(PIWriteDescriptor desc, Handle* newDescriptor);
  OSErr (*putIntegerProc)(PIWriteDescriptor desc, DescriptorKeyID key, int32_t value);
  OSErr (*putFloatProc)(PIWriteDescriptor desc, DescriptorKeyID key, const double* value);
  OSErr (*putUnitFloatProc)(PIWriteDescriptor desc, DescriptorKeyID key, DescriptorKeyID unit, const double* value);
  OSErr (*putBooleanProc)(PIWriteDescriptor desc, DescriptorKeyID key, Boolean value);
  OSErr (*putTextProc)(PIWriteDescriptor desc, DescriptorKeyID key, Handle text);
  OSErr (*putEnumeratedProc)(PIWriteDescriptor desc, DescriptorKeyID key, DescriptorTypeID type, DescriptorEnumID value);
} WriteDescriptorProcs;

typedef struct PIDescriptorParameters {
  int16_t descriptorParametersVersion;
  int16_t playInfo;
  int16_t recordInfo;
  Handle descriptor;
  WriteDescriptorProcs* writeDescriptorProcs;
  ReadDescriptorProcs* readDescriptorProcs;
} PIDescriptorParameters;

// ---- the basic suite and the suites acquired through it -----------------------
typedef struct SPBasicSuite {
  // Gives the suite as an untyped pointer; the caller casts it to the proc struct that belongs to
  // that name and version, and a wrong pairing is not detected. Balance each success with
  // ReleaseSuite, using the same name and version.
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int32_t version);
  Boolean (*IsEqual)(const char* token1, const char* token2);
  SPErr (*AllocateBlock)(size_t size, void** block);
  SPErr (*FreeBlock)(void* block);
  SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
  SPErr (*Undefined)(void);
} SPBasicSuite;

#define kPSActionDescriptorSuite "df135115-c769-11d0-8079-00c04fd7ec47"
#define kPSActionReferenceSuite "df135117-c769-11d0-8079-00c04fd7ec47"
#define kPSBasicActionControlSuite "3eb7c480-8797-11d1-8da7-00c04fd5f7ee"
#define kPSDescriptorRegistrySuite "61e608b0-40fd-11d1-8da3-00c04fd5f7ee"
#define kPSColorSpaceSuite "Photoshop ColorSpace Suite for Plug-ins"
#define kPSChannelPortsSuite "Photoshop ChannelPorts Suite for Plug-ins"

typedef struct PSActionDescriptorProcs {
  SPErr (*Make)(PIActionDescriptor* descriptor);
  SPErr (*Free)(PIActionDescriptor descriptor);
  SPErr (*HasKey)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* hasKey);
  SPErr (*GetCount)(PIActionDescriptor descriptor, uint32_t* count);
  SPErr (*PutInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t value);
  SPErr (*PutFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double value);
  SPErr (*PutBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean value);
  SPErr (*PutString)(PIActionDescriptor descriptor, DescriptorKeyID key, const char* cstr);
  SPErr (*GetInteger)(PIActionDescriptor descriptor, DescriptorKeyID key, int32_t* value);
  SPErr (*GetFloat)(PIActionDescriptor descriptor, DescriptorKeyID key, double* value);
  SPErr (*GetBoolean)(PIActionDescriptor descriptor, DescriptorKeyID key, Boolean* value);
  // Ask for this first, size the buffer with room for the closing zero, and pass its size as
  // maxLength to GetString.
  SPErr (*GetStringLength)(PIActionDescriptor descriptor, DescriptorKeyID key, uint32_t* length);
  SPErr (*GetString)(PIActionDescriptor descriptor, DescriptorKeyID key, char* cstr, uint32_t maxLength);
} PSActionDescriptorProcs;

typedef struct PSActionReferenceProcs {
  SPErr (*Make)(PIActionReference* reference);
  SPErr (*Free)(PIActionReference reference);
  SPErr (*PutName)(PIActionReference reference, DescriptorClassID desiredClass, const char* cstrValue);
  SPErr (*PutIndex)(PIActionReference reference, DescriptorClassID desiredClass, uint32_t value);
  SPErr (*PutProperty)(PIActionReference reference, DescriptorClassID desiredClass, DescriptorKeyID value);
  SPErr (*PutEnumerated)(PIActionReference reference, DescriptorClassID desiredClass,
                         DescriptorEnumTypeID type, DescriptorEnumID value);
} PSActionReferenceProcs;

typedef struct PSBasicActionControlProcs {
  SPErr (*Get)(PIActionDescriptor* result, PIActionReference reference);
} PSBasicActionControlProcs;

typedef struct PSDescriptorRegistryProcs {
  SPErr (*Register)(const char* key, PIActionDescriptor descriptor, Boolean isPersistent);
  SPErr (*Erase)(const char* key);
  SPErr (*Get)(const char* key, PIActionDescriptor* descriptor);
} PSDescriptorRegistryProcs;

typedef uint8_t Color8[4];
typedef uint16_t Color16[4];

typedef struct PSColorSpaceSuite1 {
  // Converts in place; count is a number of colours, not bytes. As an int16_t it stops at 32767,
  // so 100000 colours need 4 calls.
  SPErr (*Convert8)(int16_t inputCSpace, int16_t outputCSpace, Color8* colorArray, int16_t count);
  SPErr (*Convert16)(int16_t inputCSpace, int16_t outputCSpace, Color16* colorArray, int16_t count);
} PSColorSpaceSuite1;

typedef struct PSChannelPortsSuite1 {
  SPErr (*CountLevels)(PIChannelPort port, int32_t* count);
  SPErr (*GetDepth)(PIChannelPort port, int32_t* depth);
  SPErr (*CanRead)(PIChannelPort port, Boolean* canRead);
  SPErr (*CanWrite)(PIChannelPort port, Boolean* canWrite);
  SPErr (*ReadPixelsFromLevel)(PIChannelPort port, int32_t level, VRect* rect, PixelMemoryDesc* destination);
  SPErr (*WritePixelsToBaseLevel)(PIChannelPort port, VRect* rect, PixelMemoryDesc* source);
  SPErr (*ReadScaledPixels)(PIChannelPort port, VRect* readRect, PSScaling* scaling, PixelMemoryDesc* destination);
} PSChannelPortsSuite1;

// ---- the records ----------------------------------------------------------
// 32-bit coordinates for documents whose size does not fit in 16 bits.
typedef struct BigDocumentStruct {
  // Uses32Bit in PIUtilities reads this, and the getters then take their rectangles and points
  // from the fields below, so those must be filled in before it is nonzero.
  int32_t PluginUsing32BitCoordinates;
  VPoint imageSize32;
  VRect filterRect32;
  VRect inRect32;
  VRect outRect32;
  VRect maskRect32;
  VPoint floatCoord32;
  VPoint wholeSize32;
} BigDocumentStruct;

// Shares only some fields with FilterRecord, at other offsets: sSPBasic comes second here and far
// down there. The block arrives as a void pointer, so choose the record type before reading any of
// it.
typedef struct AboutRecord {
  void* platformData;
  SPBasicSuite* sSPBasic;
  void* plugInRef;
} AboutRecord;

// Host and plug-in read and write this one block, so the order and width of its fields are the
// contract: a field put in the middle would shift those after it.
typedef struct FilterRecord {
  int32_t serialNumber;
  TestAbortProc abortProc;
  ProgressProc progressProc;
  Handle parameters;

  // v is the height and h the width, in that order.
  Point imageSize;
  int16_t planes;
  Rect filterRect;

  int32_t maxSpace;
  int32_t bufferSpace;

  Rect inRect;
  // Both plane bounds are inclusive: 0 and 2 ask for three planes.
  int16_t inLoPlane;
  int16_t inHiPlane;
  Rect outRect;
  int16_t outLoPlane;
  int16_t outHiPlane;

  void* inData;
  // Use this as the step from row to row, not width times planes, since rows may be padded. With
  // inRect.top 10 and 512 bytes a row, image row 12 starts 1024 bytes into inData.
  int32_t inRowBytes;
  void* outData;
  int32_t outRowBytes;

  Boolean isFloating;
  Boolean haveMask;
  Boolean autoMask;
  Rect maskRect;
  void* maskData;
  int32_t maskRowBytes;

  int16_t imageMode;
  Fixed imageHRes;
  Fixed imageVRes;
  Point floatCoord;
  Point wholeSize;

  AdvanceStateProc advanceState;
  BufferProcs* bufferProcs;
  HandleProcs* handleProcs;
  ColorServicesProc colorServices;
  PropertyProcs* propertyProcs;
  ChannelPortProcs* channelPortProcs;
  ReadImageDocumentDesc* documentInfo;
  SPBasicSuite* sSPBasic;
  PIDescriptorParameters* descriptorParameters;
  BigDocumentStruct* bigDocumentData;

  Fixed inputRate;
  Fixed maskRate;
  int16_t inputPadding;   // 0..255 a pad value; -1 edge replicate; -2 leave garbage; -3 refuse
  int16_t outputPadding;
  int16_t maskPadding;
  int16_t depth;          // bits a sample: 8 or 16 (0 means 8)
  // Byte steps from one pixel to the next and, in the field below, from one plane to the next.
  // Interleaved 16-bit RGB has 6 and 2.
  int32_t inColumnBytes;
  int32_t inPlaneBytes;
  int32_t outColumnBytes;
  int32_t outPlaneBytes;
} FilterRecord;

typedef FilterRecord* FilterRecordPtr;

// The entry every filter exports.
typedef void (*PluginEntryProc)(int16_t selector, void* pluginParamBlock, intptr_t* data, int16_t* result);

// The uint8_t casts keep a negative char from spreading its sign bits over the other letters. '8',
// 'B', 'I', 'M' gives 0x3842494D.
#define PLUGIN_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | (uint32_t)(uint8_t)(d))

#ifdef __cplusplus
}
#endif

#endif
