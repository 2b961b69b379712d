/* For the C hosts: a listener of the host's own on 127.0.0.1 that accepts
   one connection, sends the process SIGTERM and closes the connection, so
   that the signal comes while Connect waits on it. */
#ifndef QUAVER_TESTS_LIBRARY_SIGNALLING_LISTENER_H
#define QUAVER_TESTS_LIBRARY_SIGNALLING_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static void* SignallingListener(void* socketPointer) {
  int listening = *(int*)socketPointer;
  int accepted = accept(listening, NULL, NULL);
  kill(getpid(), SIGTERM);
  if (accepted >= 0) close(accepted);
  close(listening);
  return NULL;
}

/* Calls connect with a database name on the listener, and waits for the
   listener to end. */
static void ConnectToSignallingListener(void (*connect)(const char* name)) {
  int listening = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listening, (struct sockaddr*)&address, length) != 0 || listen(listening, 1) != 0 ||
      getsockname(listening, (struct sockaddr*)&address, &length) != 0)
    return;
  pthread_t listener;
  pthread_create(&listener, NULL, SignallingListener, &listening);
  char name[64];
  snprintf(name, sizeof name, "127.0.0.1/%d:silent.fdb", (int)ntohs(address.sin_port));
  connect(name);
  pthread_join(listener, NULL);
}

#endif
